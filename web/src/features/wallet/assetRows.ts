// One wallet as the asset screens show it, the sorts of the asset list and the portfolio value.
import { createSelector } from '@reduxjs/toolkit';
import { formatAmount, formatFiat } from '../../shared/format/formatters';
import {
  fiatValue,
  finiteOrZero,
  priceOf,
  selectCurrencyMap,
  selectDisplayFx,
  walletAmount,
  walletTotal,
  type CurrencyEntry,
  type CurrencyMap,
} from '../../data/wallet/amounts';
import { compareCoins } from '../../data/wallet/coinOrder';
import { networkBadgeCoin, networkBadgeText, networkShortName } from '../../data/wallet/networks';
import type { Wallet } from '../../data/wallet/walletSlice';
import type { WalletSort } from '../../data/preferences/preferences';
import type { RootState } from '../../app/store';
import { coinOf } from '../../shared/coins';

export interface AssetRow {
  code: string;
  name: string;
  iconUrl: string | null;
  precision: number;
  balance: number;
  locked: number;
  total: number;
  usdPrice: number | null;
  value: number | null;
  priceText?: string;
  amountText: string;
  fiatText?: string;
  networkTag?: string;
  networkBadgeCode?: string;
  // The icon's network tag ("TRC" for usdt.trc20).
  networkBadge?: string;
  networkBadgeUri?: string;
  isFavorite: boolean;
  isHidden: boolean;
  depositEnabled: boolean;
  withdrawEnabled: boolean;
}

export interface AssetRowContext {
  byId: CurrencyMap;
  fx: number | null;
  code: string;
  favorites: readonly string[];
  hiddenAssets: readonly string[];
  lang?: string | null;
}

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

function precisionOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// Fiat price text: four decimals below 1, else two; absent without a price or rate.
export function priceTextOf(usdPrice: number | null, fx: number | null, code: string, lang?: string | null): string | undefined {
  if (usdPrice === null || fx === null) return undefined;
  const price = usdPrice * fx;
  return formatFiat(price, code, { lang, decimals: price < 1 ? 4 : 2 });
}

export function amountTextOf(total: number, precision: number, code: string, lang?: string | null): string {
  return formatAmount(total, Math.min(precision, 8), {
    lang,
    code: coinOf(code).toUpperCase(),
    trimZeros: precision > 2 || total === 0,
  });
}

export function buildAssetRow(wallet: Wallet, ctx: AssetRowContext): AssetRow {
  const code = wallet.currency;
  const currency: CurrencyEntry | undefined = ctx.byId[code];
  const precision = precisionOf(wallet.fixed) ?? precisionOf(currency?.precision) ?? 8;
  const total = walletTotal(wallet);
  const usdPrice = priceOf(currency, ctx.byId);
  const value = fiatValue(total, usdPrice, ctx.fx);
  const lower = code.toLowerCase();
  const row: AssetRow = {
    code,
    name: nonEmpty(wallet.name) ? wallet.name : nonEmpty(currency?.name) ? currency.name : code.toUpperCase(),
    iconUrl: nonEmpty(wallet.iconUrl) ? wallet.iconUrl : nonEmpty(currency?.icon_url) ? currency.icon_url : null,
    precision,
    balance: finiteOrZero(wallet.balance),
    locked: finiteOrZero(wallet.locked),
    total,
    usdPrice,
    value,
    amountText: amountTextOf(total, precision, code, ctx.lang),
    isFavorite: ctx.favorites.includes(lower),
    isHidden: ctx.hiddenAssets.includes(lower),
    depositEnabled: wallet.deposit_enabled !== false,
    withdrawEnabled: wallet.withdrawal_enabled !== false,
  };
  const priceText = priceTextOf(usdPrice, ctx.fx, ctx.code, ctx.lang);
  if (priceText !== undefined) row.priceText = priceText;
  if (value !== null) row.fiatText = formatFiat(value, ctx.code, { lang: ctx.lang });
  if (walletAmount(wallet) === 0) {
    const funded = wallet.networks.find((n) => n.network_currency && walletAmount(n.network_currency) > 0);
    if (funded && typeof funded.name === 'string') {
      row.networkTag = networkShortName(funded.name, typeof funded.long_name === 'string' ? funded.long_name : null);
      const id = (funded.network_currency as { id?: unknown }).id;
      const tag = typeof id === 'string' ? networkBadgeText(id) : undefined;
      const badge = networkBadgeCoin(funded.name);
      if (tag ?? badge) row.networkBadge = tag ?? badge!.slice(0, 3).toUpperCase();
      if (badge) {
        row.networkBadgeCode = badge;
        const icon = ctx.byId[badge]?.icon_url;
        if (nonEmpty(icon)) row.networkBadgeUri = icon;
      }
    }
  }
  return row;
}

const byCoinOrder = (a: AssetRow, b: AssetRow) => compareCoins(a, b);

export function sortAssetRows(rows: readonly AssetRow[], sort: WalletSort | string): AssetRow[] {
  const list = [...rows];
  switch (sort) {
    case 'value':
      return list.sort((a, b) => {
        if (a.value !== null && b.value !== null && a.value !== b.value) return b.value - a.value;
        if ((a.value === null) !== (b.value === null)) return a.value === null ? 1 : -1;
        return b.total - a.total || byCoinOrder(a, b);
      });
    case 'name':
      return list.sort((a, b) => a.name.localeCompare(b.name) || byCoinOrder(a, b));
    case 'balance':
      return list.sort((a, b) => b.total - a.total || byCoinOrder(a, b));
    case 'recent':
      return list;
    default:
      return list.sort(byCoinOrder);
  }
}

// The n most valuable funded rows (or the first n by value when nothing is funded), in the user's sort.
export function topAssetRows(rows: readonly AssetRow[], n: number, sort: WalletSort | string): AssetRow[] {
  const byValue = sortAssetRows(rows, 'value');
  const funded = byValue.filter((r) => r.total > 0);
  const picked = new Set((funded.length > 0 ? funded : byValue).slice(0, n).map((r) => r.code));
  return sortAssetRows(
    rows.filter((r) => picked.has(r.code)),
    sort,
  );
}

export interface PortfolioValue {
  value: number | null;
  code: string;
  partial: boolean;
}

export function portfolioValue(
  wallets: readonly Wallet[],
  byId: CurrencyMap,
  fx: number | null,
  code: string,
  unknown: boolean,
): PortfolioValue {
  if (fx === null || unknown) return { value: null, code, partial: false };
  let sum = 0;
  let valued = 0;
  let partial = false;
  for (const wallet of wallets) {
    const total = walletTotal(wallet);
    if (!(total > 0)) continue;
    const fiat = fiatValue(total, priceOf(byId[wallet.currency], byId), fx);
    if (fiat === null) partial = true;
    else {
      sum += fiat;
      valued += 1;
    }
  }
  if (valued === 0 && partial) return { value: null, code, partial: true };
  return { value: sum, code, partial };
}

export const selectPortfolioValue = createSelector(
  [
    (s: RootState) => s.wallet.wallets,
    (s: RootState) => selectCurrencyMap(s),
    (s: RootState) => selectDisplayFx(s),
    (s: RootState) => s.preferences.displayCurrency,
    (s: RootState) => s.wallet.balancesUnknown,
  ],
  portfolioValue,
);
