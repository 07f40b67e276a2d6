// Networks of a coin: display names, the options a screen offers, deposit details and addresses.
import type { CurrencyEntry, CurrencyMap } from './amounts';
import type { DepositAddress } from './records';
import type { Wallet } from './walletSlice';

const SHORT_NAMES: Record<string, string> = {
  trc20: 'TRC-20',
  erc20: 'ERC-20',
  bep20: 'BEP-20',
  bscmainnet: 'BEP-20',
  tronmainnet: 'TRC-20',
  ethmainnet: 'ERC-20',
  btc: 'Bitcoin',
  eth: 'ERC-20',
  trx: 'TRC-20',
  sol: 'Solana',
  bnb: 'BEP-20',
};

const BADGE_COINS: Record<string, string> = {
  trc20: 'trx',
  erc20: 'eth',
  bep20: 'bnb',
  bscmainnet: 'bnb',
  tronmainnet: 'trx',
  ethmainnet: 'eth',
};

const has = (table: Record<string, string>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export function networkKeyOf(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, '');
}

const given = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

export function networkShortName(name: string, longName?: string | null): string {
  const key = networkKeyOf(name);
  if (has(SHORT_NAMES, key)) return SHORT_NAMES[key]!;
  return given(longName) ? longName : name.toUpperCase();
}

export function networkBadgeCoin(name: string): string | undefined {
  const key = networkKeyOf(name);
  return has(BADGE_COINS, key) ? BADGE_COINS[key] : undefined;
}

// The tag on a coin icon that names a network currency's network, from its id: "usdt.trc20" ->
// "TRC". Every list writes it so (assets, address book), beside the network's short name.
export function networkBadgeText(currencyId: string): string | undefined {
  const dot = currencyId.indexOf('.');
  const suffix = dot < 0 ? '' : currencyId.slice(dot + 1).toUpperCase().slice(0, 3);
  return suffix || undefined;
}

export function networkLabel(name: string, longName?: string | null): string {
  const short = networkShortName(name, longName);
  return given(longName) && longName.toLowerCase() !== short.toLowerCase() ? `${short} · ${longName}` : short;
}

export interface NetworkOption {
  key: string;
  short: string;
  label: string;
  currencyId: string;
  recommended: boolean;
  enabled: boolean;
}

export type FeeField = 'deposit_fee' | 'withdraw_fee';

interface NetworkEntry {
  name: string;
  long_name?: string | null;
  network_currency?: CurrencyEntry | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The networks of a currency that carry a non-blank name.
export function namedNetworks(currency: CurrencyEntry | null | undefined): NetworkEntry[] {
  const out: NetworkEntry[] = [];
  for (const n of Array.isArray(currency?.networks) ? (currency.networks as unknown[]) : []) {
    if (!isObject(n) || typeof n.name !== 'string' || n.name.trim() === '') continue;
    out.push({
      name: n.name,
      long_name: typeof n.long_name === 'string' ? n.long_name : null,
      network_currency: isObject(n.network_currency) && typeof n.network_currency.id === 'string' ? (n.network_currency as CurrencyEntry) : null,
    });
  }
  return out;
}

function feeNumber(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : 0;
}

export function networkOptions(
  currency: CurrencyEntry | null | undefined,
  byId: CurrencyMap,
  feeField: FeeField = 'deposit_fee',
): NetworkOption[] {
  if (!currency) return [];
  const flagField = feeField === 'deposit_fee' ? 'deposit_enabled' : 'withdrawal_enabled';
  const networks = namedNetworks(currency);
  if (networks.length === 0) {
    return [
      {
        key: currency.id,
        short: networkShortName(currency.id, currency.name),
        label: typeof currency.name === 'string' ? currency.name : '',
        currencyId: currency.id,
        recommended: false,
        enabled: currency.deposit_enabled !== false,
      },
    ];
  }
  const fees: number[] = [];
  const options = networks.map((n) => {
    const nc = n.network_currency ?? null;
    const entry = nc ? (byId[nc.id] ?? nc) : null;
    const flag = entry && entry[flagField] !== undefined ? entry[flagField] : currency[flagField];
    fees.push(feeNumber(entry?.[feeField]));
    return {
      key: n.name,
      short: networkShortName(n.name, n.long_name),
      label: networkLabel(n.name, n.long_name),
      currencyId: nc?.id ?? currency.id,
      recommended: false,
      enabled: flag !== false,
    };
  });
  if (options.length === 1) return options;
  let best = 0;
  for (let i = 1; i < options.length; i += 1) {
    const lower = fees[i]! < fees[best]!;
    const tronTie = fees[i] === fees[best] && options[i]!.short === 'TRC-20' && options[best]!.short !== 'TRC-20';
    if (lower || tronTie) best = i;
  }
  const recommended = { ...options[best]!, recommended: true };
  return [recommended, ...options.filter((_o, i) => i !== best)];
}

export interface DepositInfo {
  min: string | null;
  fee: string | null;
  feeFree: boolean;
  confirmations: number | null;
}

function readNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

function positiveText(value: unknown): string | null {
  const n = readNumber(value);
  return Number.isFinite(n) && n > 0 ? String(value) : null;
}

export function depositInfo(currencyId: string, byId: CurrencyMap): DepositInfo {
  const entry = Object.prototype.hasOwnProperty.call(byId, currencyId) ? byId[currencyId] : undefined;
  if (!entry) return { min: null, fee: null, feeFree: false, confirmations: null };
  const confirmations = readNumber(entry.min_confirmations);
  return {
    min: positiveText(entry.min_deposit_amount),
    fee: positiveText(entry.deposit_fee),
    feeFree: readNumber(entry.deposit_fee) === 0,
    confirmations: Number.isFinite(confirmations) && confirmations > 0 ? confirmations : null,
  };
}

type AddressOwner = { deposit_address?: DepositAddress | null };

export function depositAddressOf(wallets: readonly Wallet[], coin: string, currencyId: string): DepositAddress | null {
  const own = (w: AddressOwner | undefined) => w?.deposit_address ?? null;
  if (currencyId === coin) return own(wallets.find((w) => w.currency === currencyId));
  const parent = wallets.find((w) => w.currency === coin);
  for (const network of parent?.networks ?? []) {
    const nc = network.network_currency;
    if (nc && nc.id === currencyId && own(nc)) return own(nc);
  }
  return own(wallets.find((w) => w.currency === currencyId));
}

// The user's own deposit addresses of a coin: its own and each given network currency's.
export function ownDepositAddresses(wallets: readonly Wallet[], coin: string, currencyIds: readonly string[]): string[] {
  return [...new Set([coin, ...currencyIds])].map((id) => depositAddressOf(wallets, coin, id)?.address).filter((a): a is string => !!a);
}

// The saved network when it is still offered and open, else the recommended one, else the first
// open one. A closed network is never chosen for the user.
export function pickNetwork(options: readonly NetworkOption[], saved?: string | null): string | null {
  const open = options.filter((o) => o.enabled);
  if (saved != null && open.some((o) => o.key === saved)) return saved;
  const recommended = open.find((o) => o.recommended);
  return (recommended ?? open[0])?.key ?? null;
}
