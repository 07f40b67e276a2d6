// What a coin route sends: the parent coin, the effective currency, its networks and balances.
import type { CurrencyNetwork, CurrencyRecord } from '../../data/wallet/records';
import type { Wallet } from '../../data/wallet/walletSlice';
import { sendPrecision } from './amounts';

export interface SendCurrency {
  id: string;
  withdrawFee: string;
  minWithdrawAmount: string;
  precision: number;
  withdrawalEnabled: boolean;
  type: 'coin' | 'fiat';
}

export interface SendNetwork {
  effectiveId: string;
  name: string;
  longName: string | null;
  withdrawFee: string;
  minWithdrawAmount: string;
  precision: number;
  withdrawalEnabled: boolean;
}

export interface SendContext {
  parent: CurrencyRecord;
  networkName: string | null;
  networkLongName: string | null;
  effective: SendCurrency;
  availableNetworks: SendNetwork[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const decimalOr0 = (v: unknown) => text(v) || '0';
const networkCurrencyOf = (n: CurrencyNetwork): Obj | null =>
  isObj(n.network_currency) && typeof n.network_currency.id === 'string' ? n.network_currency : null;

function record(source: Obj, fallback: Obj, id: string): SendCurrency {
  const pick = (key: string) => (source[key] !== undefined && source[key] !== null ? source[key] : fallback[key]);
  const precision = pick('precision');
  return {
    id,
    withdrawFee: decimalOr0(pick('withdraw_fee')),
    minWithdrawAmount: decimalOr0(pick('min_withdraw_amount')),
    precision: sendPrecision(typeof precision === 'number' ? precision : undefined),
    withdrawalEnabled: pick('withdrawal_enabled') !== false,
    type: pick('type') === 'fiat' ? 'fiat' : 'coin',
  };
}

function networksOf(parent: CurrencyRecord): SendNetwork[] {
  const out: SendNetwork[] = [];
  for (const n of parent.networks ?? []) {
    if (!isObj(n)) continue;
    const name = text(n.name);
    if (!name || name.toLowerCase() === 'mainnet') continue;
    const nc = networkCurrencyOf(n);
    const id = (nc ? String(nc.id) : parent.id).toLowerCase();
    const r = record(nc ?? {}, parent as Obj, id);
    out.push({
      effectiveId: id,
      name,
      longName: text(n.long_name) || null,
      withdrawFee: r.withdrawFee,
      minWithdrawAmount: r.minWithdrawAmount,
      precision: r.precision,
      withdrawalEnabled: r.withdrawalEnabled,
    });
  }
  return out;
}

export function resolveSendContext(id: string, currencies: readonly CurrencyRecord[]): SendContext | null {
  const wanted = id.toLowerCase();
  if (!wanted) return null;
  const direct = currencies.find((c) => c.id.toLowerCase() === wanted);
  if (direct) {
    const plain = (direct.networks ?? []).find((n) => isObj(n) && !networkCurrencyOf(n));
    return {
      parent: direct,
      networkName: plain ? text(plain.name) || null : null,
      networkLongName: plain ? text(plain.long_name) || null : null,
      effective: record(direct as Obj, {}, direct.id.toLowerCase()),
      availableNetworks: networksOf(direct),
    };
  }
  const dot = wanted.indexOf('.');
  if (dot <= 0) return null;
  const parent = currencies.find((c) => c.id.toLowerCase() === wanted.slice(0, dot));
  if (!parent) return null;
  for (const n of parent.networks ?? []) {
    if (!isObj(n)) continue;
    const nc = networkCurrencyOf(n);
    if (!nc || String(nc.id).toLowerCase() !== wanted) continue;
    return {
      parent,
      networkName: text(n.name) || null,
      networkLongName: text(n.long_name) || null,
      effective: record(nc, parent as Obj, wanted),
      availableNetworks: networksOf(parent),
    };
  }
  return null;
}

const numberOr0 = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const decimalText = (v: unknown) => {
  const t = text(v);
  return t && Number.isFinite(Number(t)) ? t : '0';
};

// Free and locked amounts of the effective currency.
export function balanceOf(wallets: readonly Wallet[], parentId: string, effectiveId: string): { free: string; locked: string } {
  const parent = wallets.find((w) => w.currency.toLowerCase() === parentId.toLowerCase());
  if (parent && effectiveId === parentId) return { free: decimalText(parent.balance), locked: decimalText(parent.locked) };
  const sub = parent?.networks
    .map((n) => n.network_currency)
    .find((nc) => nc && String(nc.id ?? nc.currency ?? '').toLowerCase() === effectiveId);
  if (sub) return { free: decimalText(sub.balance), locked: decimalText(sub.locked) };
  const own = wallets.find((w) => w.currency.toLowerCase() === effectiveId);
  if (own) return { free: decimalText(own.balance), locked: decimalText(own.locked) };
  return { free: '0', locked: '0' };
}

// The network a coin chip opens: a network id stays; a coin without balance moves to its first
// network currency that has one.
export function resolveSendId(coin: CurrencyRecord, wallets: readonly Wallet[]): string {
  const id = coin.id.toLowerCase();
  if (id.includes('.')) return id;
  if (numberOr0(balanceOf(wallets, id, id).free) > 0) return id;
  for (const n of coin.networks ?? []) {
    const nc = isObj(n) ? networkCurrencyOf(n) : null;
    if (!nc) continue;
    const nid = String(nc.id).toLowerCase();
    if (nid !== id && numberOr0(balanceOf(wallets, id, nid).free) > 0) return nid;
  }
  return id;
}
