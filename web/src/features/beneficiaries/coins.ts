// The coins and networks a beneficiary can be saved for. Network names and the coin order are
// the wallet's.
import type { CurrencyNetwork, CurrencyRecord, NetworkCurrency } from '../../data/wallet/records';
import { networkLabel, networkShortName } from '../../data/wallet/networks';
import { compareCoins } from '../../data/wallet/coinOrder';

export { networkLabel, networkShortName };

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
    .sort((a, b) => compareCoins({ code: a.id, name: a.name }, { code: b.id, name: b.name }));
}
