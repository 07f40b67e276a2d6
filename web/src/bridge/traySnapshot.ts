// Reader of the tray snapshot that the main window publishes for the tray popover.
import type { TraySnapshot, TraySnapshotAsset } from './types';

const CODES = new Set(['USD', 'EUR', 'TRY']);
const CURRENCY_RE = /^[a-z0-9.]{1,32}$/;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function parseAsset(entry: unknown): TraySnapshotAsset | null {
  if (!isObject(entry) || Array.isArray(entry)) return null;
  if (!finite(entry.balance)) return null;
  const currency = (typeof entry.currency === 'string' ? entry.currency : '').slice(0, 32);
  if (!CURRENCY_RE.test(currency)) return null;
  const precision = finite(entry.precision) ? Math.min(8, Math.max(0, Math.floor(entry.precision))) : 8;
  const code = (typeof entry.code === 'string' ? entry.code : '').slice(0, 12) || currency.toUpperCase();
  return { currency, code, balance: entry.balance, precision, fiat: finite(entry.fiat) ? entry.fiat : null };
}

export function parseTraySnapshot(value: unknown): TraySnapshot | null {
  if (!isObject(value) || Array.isArray(value)) return null;
  const { code, at, assets } = value;
  if (typeof code !== 'string' || !CODES.has(code) || !finite(at) || !Array.isArray(assets)) return null;
  const parsed: TraySnapshotAsset[] = [];
  for (const entry of assets.slice(0, 6)) {
    const asset = parseAsset(entry);
    if (asset) parsed.push(asset);
  }
  return {
    total: finite(value.total) ? value.total : null,
    code: code as TraySnapshot['code'],
    partial: value.partial === true,
    unknown: value.unknown === true,
    assets: parsed,
    at,
  };
}
