// The coins and networks a beneficiary can be saved for, and how networks are named.
import type { CurrencyNetwork, CurrencyRecord, NetworkCurrency } from '../wallet/records';

const NETWORK_SHORT: Record<string, string> = {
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

const networkKey = (name: string) => name.toLowerCase().replace(/[^a-z0-9]/g, '');

export function networkShortName(name: string, longName?: string | null): string {
  return NETWORK_SHORT[networkKey(name)] ?? (longName || name.toUpperCase());
}

export function networkLabel(name: string, longName?: string | null): string {
  const short = networkShortName(name, longName);
  return longName && longName.toLowerCase() !== short.toLowerCase() ? `${short} · ${longName}` : short;
}

const PREFERRED = ['usdt', 'usdc', 'btc', 'eth', 'trx', 'sol'];

function rank(code: string): number {
  const at = PREFERRED.indexOf(code.toLowerCase().split('.', 1)[0] ?? '');
  return at < 0 ? PREFERRED.length : at;
}

export function compareCoins(a: Pick<CurrencyRecord, 'id' | 'name'>, b: Pick<CurrencyRecord, 'id' | 'name'>): number {
  const byRank = rank(a.id) - rank(b.id);
  if (byRank !== 0) return byRank;
  if (rank(a.id) === PREFERRED.length) {
    const byName = (a.name || a.id).toLowerCase().localeCompare((b.name || b.id).toLowerCase());
    if (byName !== 0) return byName;
  }
  return a.id.toLowerCase().localeCompare(b.id.toLowerCase());
}

export interface WithdrawNetwork {
  name: string;
  longName: string | null;
  effectiveId: string;
  label: string;
  short: string;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

function networkCurrency(network: CurrencyNetwork): NetworkCurrency | null {
  return isObj(network.network_currency) && typeof network.network_currency.id === 'string' ? network.network_currency : null;
}

// The coin's networks open for withdrawals ("mainnet" entries are placeholders, not networks).
export function withdrawNetworks(coin: CurrencyRecord): WithdrawNetwork[] {
  const out: WithdrawNetwork[] = [];
  for (const network of coin.networks ?? []) {
    if (!isObj(network)) continue;
    const name = text(network.name);
    if (!name || name.toLowerCase() === 'mainnet') continue;
    const nc = networkCurrency(network);
    const enabled = (nc?.withdrawal_enabled ?? coin.withdrawal_enabled) !== false;
    if (!enabled) continue;
    const longName = text(network.long_name) || null;
    out.push({
      name,
      longName,
      effectiveId: (nc?.id ?? coin.id).toLowerCase(),
      label: networkLabel(name, longName),
      short: networkShortName(name, longName),
    });
  }
  return out;
}

export function sendableCoins(currencies: readonly CurrencyRecord[]): CurrencyRecord[] {
  return currencies
    .filter((c) => !c.id.includes('.') && c.type !== 'fiat' && withdrawNetworks(c).length > 0)
    .sort(compareCoins);
}
