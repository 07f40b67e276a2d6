// The balance summary the page hands to the tray popover.
import type { TraySnapshot, TraySnapshotAsset } from '../../bridge/types';
import { fiatValue, priceOf, walletTotal, type CurrencyMap, type WalletLike } from '../../data/wallet/amounts';

export const TRAY_ASSET_LIMIT = 6;

export interface TraySnapshotInput {
  wallets: readonly WalletLike[];
  byId: CurrencyMap;
  fx: number | null;
  code: TraySnapshot['code'];
  unknown: boolean;
  now?: number;
}

interface Row {
  wallet: WalletLike;
  total: number;
  fiat: number | null;
  precision: number;
  order: number;
}

function precisionOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(value, 8) : 8;
}

function compare(a: Row, b: Row): number {
  if (a.fiat !== null && b.fiat !== null) return b.fiat - a.fiat || a.order - b.order;
  if (a.fiat !== null) return -1;
  if (b.fiat !== null) return 1;
  return b.total - a.total || a.order - b.order;
}

export function buildTraySnapshot({ wallets, byId, fx, code, unknown, now }: TraySnapshotInput): TraySnapshot {
  const rows: Row[] = [];
  wallets.forEach((wallet, order) => {
    const total = walletTotal(wallet);
    if (!(total > 0)) return;
    const key = String(wallet.currency).toLowerCase();
    const currency = Object.hasOwn(byId, key) ? (byId[key] ?? undefined) : undefined;
    const fiat = unknown || fx === null ? null : fiatValue(total, priceOf(currency, byId), fx);
    rows.push({ wallet, total, fiat, precision: currency ? precisionOf(currency.precision) : 8, order });
  });
  rows.sort(compare);
  const priced = rows.filter((row) => row.fiat !== null);
  const partial = priced.length < rows.length;
  let total: number | null = priced.reduce((sum, row) => sum + (row.fiat as number), 0);
  if (unknown || fx === null || (priced.length === 0 && partial)) total = null;
  const assets: TraySnapshotAsset[] = rows.slice(0, TRAY_ASSET_LIMIT).map((row) => ({
    currency: String(row.wallet.currency).toLowerCase(),
    code: String(row.wallet.currency).toUpperCase(),
    balance: row.total,
    precision: row.precision,
    fiat: row.fiat,
  }));
  return { total, code, partial, unknown, assets, at: now ?? Date.now() };
}
