// Validators and normalisation of the backend's currency and balance records.
import { coinOf } from '../../shared/coins';

export interface DepositAddress {
  currencies: string[];
  address: string | null;
  state: string;
}

export interface NetworkCurrency {
  id: string;
  name?: string | null;
  icon_url?: string | null;
  withdraw_fee?: unknown;
  precision?: number;
  [key: string]: unknown;
}

export interface CurrencyNetwork {
  network_currency?: NetworkCurrency | null;
  [key: string]: unknown;
}

export interface CurrencyRecord {
  id: string;
  name: string | null;
  price: string;
  type: 'coin' | 'fiat';
  precision: number;
  position: number;
  icon_url: string | null;
  networks: CurrencyNetwork[];
  withdraw_fee?: unknown;
  min_withdraw_amount?: unknown;
  deposit_enabled?: boolean;
  withdrawal_enabled?: boolean;
  [key: string]: unknown;
}

export interface NormalizedCurrency extends CurrencyRecord {
  name: string;
  icon_url: string;
}

export interface BalanceRecord {
  currency: string;
  balance: string;
  locked: string;
  deposit_address?: DepositAddress | null;
}

type Obj = Record<string, unknown>;

function isObj(value: unknown): value is Obj {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const textOrMissing = (v: unknown) => v === undefined || v === null || typeof v === 'string';

export function isDepositAddress(value: unknown): value is DepositAddress {
  return (
    isObj(value) &&
    Array.isArray(value.currencies) &&
    (value.address === null || typeof value.address === 'string') &&
    typeof value.state === 'string'
  );
}

export function isCurrencyRecord(value: unknown): value is CurrencyRecord {
  return (
    isObj(value) &&
    typeof value.id === 'string' &&
    textOrMissing(value.name) &&
    typeof value.price === 'string' &&
    (value.type === 'coin' || value.type === 'fiat') &&
    typeof value.precision === 'number' &&
    typeof value.position === 'number' &&
    textOrMissing(value.icon_url) &&
    Array.isArray(value.networks)
  );
}

export function isBalanceRecord(value: unknown): value is BalanceRecord {
  return (
    isObj(value) &&
    typeof value.currency === 'string' &&
    typeof value.balance === 'string' &&
    typeof value.locked === 'string' &&
    (value.deposit_address === undefined || value.deposit_address === null || isDepositAddress(value.deposit_address))
  );
}

export function keepValid<T>(answer: unknown, validator: (value: unknown) => value is T): T[] {
  if (!Array.isArray(answer)) throw new Error('API response is not an array');
  const valid = answer.filter(validator);
  const dropped = answer.length - valid.length;
  if (dropped > 0) console.warn(`API validation: ${dropped} invalid items filtered out`);
  return valid;
}

export const KNOWN_COIN_NAMES: Record<string, string> = {
  btc: 'Bitcoin',
  eth: 'Ethereum',
  usdt: 'Tether',
  usdc: 'USD Coin',
  trx: 'Tron',
  bnb: 'BNB',
  sol: 'Solana',
  xrp: 'XRP',
  ltc: 'Litecoin',
  doge: 'Dogecoin',
  avax: 'Avalanche',
  matic: 'Polygon',
  ada: 'Cardano',
  dot: 'Polkadot',
};

export function coinDisplayName(id: string): string {
  const base = coinOf(id);
  return KNOWN_COIN_NAMES[base] ?? base.toUpperCase();
}

const nonBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

export function normalizeCurrency(record: CurrencyRecord): NormalizedCurrency {
  const name = nonBlank(record.name) ? record.name : coinDisplayName(record.id);
  const icon = typeof record.icon_url === 'string' ? record.icon_url : '';
  const networks = record.networks.map((network) => {
    const nc = isObj(network) ? network.network_currency : undefined;
    if (!isObj(nc)) return network;
    return {
      ...network,
      network_currency: {
        ...nc,
        name: nonBlank(nc.name) ? nc.name : name,
        icon_url: typeof nc.icon_url === 'string' && nc.icon_url !== '' ? nc.icon_url : icon,
      } as NetworkCurrency,
    };
  });
  return { ...record, name, icon_url: icon, networks };
}

// The base id of a coin followed by its networks' currency ids, lower case, without repeats.
export function coinCurrencies(coinId: string, record?: Pick<CurrencyRecord, 'networks'> | null): string[] {
  const ids = [coinOf(coinId)];
  for (const network of record?.networks ?? []) {
    const id = isObj(network) && isObj(network.network_currency) ? network.network_currency.id : undefined;
    if (typeof id === 'string') ids.push(id.toLowerCase());
  }
  return [...new Set(ids)];
}
