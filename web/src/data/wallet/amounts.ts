// Amount arithmetic shared by the wallet screens, the history, the palette and the tray snapshot.
// Amounts arrive as decimal strings; they are read as numbers only for display totals and ordering.
import { createSelector } from '@reduxjs/toolkit';
import type { RootState } from '../../app/store';
import { parentCoinOf } from '../../shared/coins';

export function finiteOrZero(value: unknown): number {
  if (value === null || value === undefined) return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

export interface AmountPair {
  balance?: unknown;
  locked?: unknown;
}

export function walletAmount(pair: AmountPair | null | undefined): number {
  if (!pair) return 0;
  return finiteOrZero(pair.balance) + finiteOrZero(pair.locked);
}

export interface WalletLike extends AmountPair {
  currency: string;
  networks?: unknown;
}

export function walletTotal(wallet: WalletLike): number {
  let total = walletAmount(wallet);
  if (Array.isArray(wallet.networks)) {
    for (const network of wallet.networks) {
      const sub = (network as { network_currency?: unknown } | null)?.network_currency;
      if (sub && typeof sub === 'object') total += walletAmount(sub as AmountPair);
    }
  }
  return total;
}

export interface CurrencyLike {
  id: string;
  name?: string | null;
  icon_url?: string | null;
  price?: unknown;
  parent_id?: unknown;
  precision?: unknown;
  type?: unknown;
  networks?: unknown;
  [key: string]: unknown;
}

export type CurrencyMap = Record<string, CurrencyLike | undefined>;

function positivePrice(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function priceOf(currency: CurrencyLike | null | undefined, byId: CurrencyMap): number | null {
  if (!currency) return null;
  const own = positivePrice(currency.price);
  if (own !== null) return own;
  const coin = parentCoinOf(currency);
  const parent = coin !== null && Object.hasOwn(byId, coin) ? byId[coin] : undefined;
  return parent ? positivePrice(parent.price) : null;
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

// Every currency by id, plus the network currencies found under their parents' networks.
export const selectCurrencyMap = createSelector(
  [(state: RootState) => state.currency.currencies as unknown as readonly CurrencyLike[]],
  (currencies): CurrencyMap => {
    const map: CurrencyMap = indexById(currencies);
    for (const parent of currencies) {
      if (!Array.isArray(parent.networks)) continue;
      for (const network of parent.networks) {
        const sub = (network as { network_currency?: unknown } | null)?.network_currency as CurrencyLike | null | undefined;
        if (!sub || typeof sub !== 'object' || typeof sub.id !== 'string' || Object.hasOwn(map, sub.id)) continue;
        map[sub.id] = { ...sub, name: sub.name ?? parent.name, icon_url: sub.icon_url ?? parent.icon_url, networks: [] };
      }
    }
    return map;
  },
);

export function selectDisplayFx(state: RootState): number | null {
  const code = state.preferences.displayCurrency;
  if (code === 'USD') return 1;
  const rate = (state.rates.fx as Record<string, unknown>)[code];
  return typeof rate === 'number' && Number.isFinite(rate) ? rate : null;
}

export type CurrencyEntry = CurrencyLike;

// The currency map of a currency list, as the store's selector builds it.
export function buildCurrencyMap(currencies: readonly CurrencyEntry[]): CurrencyMap {
  return selectCurrencyMap({ currency: { currencies } } as unknown as RootState);
}
