// Amount, price and currency-map helpers shared by the wallet screens, the tray snapshot and the
// other money screens. Amounts here are display numbers; money rules use decimalMath instead.
import { createSelector } from '@reduxjs/toolkit';

// A currency as the screens read it: the backend's record, or a network currency lifted into the map.
export interface CurrencyEntry {
  id: string;
  name?: string | null;
  icon_url?: string | null;
  price?: unknown;
  parent_id?: string | null;
  precision?: unknown;
  type?: string;
  networks?: unknown[];
  [key: string]: unknown;
}

export type CurrencyMap = Record<string, CurrencyEntry>;

export interface AmountPair {
  balance?: unknown;
  locked?: unknown;
}

export interface WalletLike extends AmountPair {
  currency: string;
  networks?: readonly unknown[];
}

export function finiteOrZero(value: unknown): number {
  if (value === null || value === undefined) return 0;
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() === '' ? NaN : Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function walletAmount(pair: AmountPair | null | undefined): number {
  return finiteOrZero(pair?.balance) + finiteOrZero(pair?.locked);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The network currencies found under a wallet's or currency's networks.
export function networkCurrencies(owner: { networks?: readonly unknown[] } | null | undefined): Record<string, unknown>[] {
  const found: Record<string, unknown>[] = [];
  for (const network of owner?.networks ?? []) {
    if (isObject(network) && isObject(network.network_currency)) found.push(network.network_currency);
  }
  return found;
}

export function walletTotal(wallet: WalletLike | null | undefined): number {
  if (!wallet) return 0;
  return networkCurrencies(wallet).reduce((sum, nc) => sum + walletAmount(nc), walletAmount(wallet));
}

function positivePrice(value: unknown): number | null {
  if (value === null || value === undefined || (typeof value === 'string' && value.trim() === '')) return null;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function priceOf(currency: CurrencyEntry | null | undefined, byId: CurrencyMap): number | null {
  if (!currency) return null;
  const own = positivePrice(currency.price);
  if (own !== null) return own;
  const parentId = currency.parent_id;
  if (typeof parentId !== 'string' || !Object.prototype.hasOwnProperty.call(byId, parentId)) return null;
  return positivePrice(byId[parentId]?.price);
}

export function fiatValue(amount: number, price: number | null, fx: number | null): number | null {
  if (price === null || fx === null || !Number.isFinite(amount)) return null;
  return amount * price * fx;
}

export function indexById<T extends { id: string }>(list: readonly T[]): Record<string, T> {
  const out: Record<string, T> = {};
  for (const entry of list) out[entry.id] = entry;
  return out;
}

// Every currency by id, plus the network currencies that the list does not hold itself.
export function buildCurrencyMap(currencies: readonly CurrencyEntry[]): CurrencyMap {
  const map: CurrencyMap = {};
  for (const c of currencies) map[c.id] = c;
  for (const c of currencies) {
    for (const nc of networkCurrencies(c)) {
      const id = nc.id;
      if (typeof id !== 'string' || Object.prototype.hasOwnProperty.call(map, id)) continue;
      const name = typeof nc.name === 'string' && nc.name !== '' ? nc.name : c.name;
      const icon = typeof nc.icon_url === 'string' && nc.icon_url !== '' ? nc.icon_url : c.icon_url;
      map[id] = { ...nc, id, name, icon_url: icon, networks: [] };
    }
  }
  return map;
}

interface CurrencyStateView {
  currency: { currencies: readonly CurrencyEntry[] };
}

export const selectCurrencyMap = createSelector(
  [(state: CurrencyStateView) => state.currency.currencies],
  (currencies) => buildCurrencyMap(currencies),
);

interface FxStateView {
  preferences: { displayCurrency: string };
  rates: { fx: Partial<Record<string, number>> };
}

export function selectDisplayFx(state: FxStateView): number | null {
  const code = state.preferences.displayCurrency;
  if (code === 'USD') return 1;
  const rate = state.rates.fx[code];
  return typeof rate === 'number' && Number.isFinite(rate) && rate > 0 ? rate : null;
}
