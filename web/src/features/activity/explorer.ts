// The block explorer page of a transaction: https only, on the hosts the core lets the browser
// open, with the transaction id URL-encoded.
import { EXPLORER_HOSTS } from '../../api/endpoints';
import type { CurrencyMap } from '../../data/wallet/amounts';
import { coinOf } from '../../shared/coins';


export const DEFAULT_EXPLORERS: Record<string, string> = {
  trx: 'https://tronscan.org/#/transaction/{txid}',
  eth: 'https://etherscan.io/tx/{txid}',
  btc: 'https://mempool.space/tx/{txid}',
};

const SUFFIX_FAMILY: Record<string, string> = { trc20: 'trx', erc20: 'eth', bep20: 'bnb' };

// The chain a currency's transactions are on: a coin's own, or for a network currency (a token,
// whose parent is another coin) the chain of its network: its network's name under the parent,
// else its id's suffix.
export function explorerFamily(currency: string, byId: CurrencyMap): string {
  const id = currency.toLowerCase();
  const coin = coinOf(id, byId);
  if (coin === id) return id;
  const tags = [networkNameOf(id, coin, byId), id.includes('.') ? id.slice(id.lastIndexOf('.') + 1) : ''];
  for (const tag of tags) {
    for (const [suffix, family] of Object.entries(SUFFIX_FAMILY)) if (tag !== '' && (tag === suffix || tag.endsWith(suffix))) return family;
  }
  return id;
}

function networkNameOf(id: string, coin: string, byId: CurrencyMap): string {
  const networks = Object.hasOwn(byId, coin) ? byId[coin]?.networks : undefined;
  if (!Array.isArray(networks)) return '';
  for (const n of networks as unknown[]) {
    const entry = n as { name?: unknown; network_currency?: { id?: unknown } } | null;
    if (String(entry?.network_currency?.id ?? '').toLowerCase() === id && typeof entry?.name === 'string') return entry.name.toLowerCase();
  }
  return '';
}

function allowedHost(host: string): boolean {
  return EXPLORER_HOSTS.some((h) => host === h || host.endsWith(`.${h}`));
}

// The template with the id in place, when it is an https page on an allowed host.
export function fillTemplate(template: unknown, txid: string): string | null {
  if (typeof template !== 'string' || !/#\{txid\}|\{txid\}/.test(template)) return null;
  const url = template.replace(/#\{txid\}|\{txid\}/g, () => encodeURIComponent(txid));
  if (!url.startsWith('https://')) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' && allowedHost(parsed.hostname.toLowerCase()) ? url : null;
  } catch {
    return null;
  }
}

export function explorerUrl(row: Record<string, unknown>, currency: string, byId: CurrencyMap): string | null {
  const txid = row.txid || row.blockchain_txid;
  if (typeof txid !== 'string' || txid === '') return null;
  const id = currency.toLowerCase();
  const record = Object.hasOwn(byId, id) ? byId[id] : undefined;
  const templates = [row.explorer_transaction, record?.explorer_transaction, DEFAULT_EXPLORERS[explorerFamily(id, byId)]];
  for (const template of templates) {
    const url = fillTemplate(template, txid);
    if (url) return url;
  }
  return null;
}

// "Tronscan" for https://tronscan.org/..., "Explorer" when unreadable.
export function explorerName(url: string): string {
  try {
    const label = new URL(url).hostname.replace(/^www\./, '').split('.')[0] ?? '';
    return label ? label.charAt(0).toUpperCase() + label.slice(1) : 'Explorer';
  } catch {
    return 'Explorer';
  }
}
