// The row model of the activity feed: transaction rows and conversions as activity items, their
// status and labels, grouped by local day.
import type { TFunction } from 'i18next';
import { formatAmount, formatDate, formatFiat, MINUS } from '../../shared/format/formatters';
import { priceOf, type CurrencyMap } from '../../data/wallet/amounts';
import { namedNetworks, networkShortName } from '../../data/wallet/networks';
import { type Transaction } from '../../data/transactions/transactionsSlice';
import { heldBack, withdrawalMeaning } from '../../data/transactions/withdrawalStates';
import { coinOf } from '../../shared/coins';

export type ActivityKind = 'deposit' | 'withdraw' | 'convert';
export type ActivityStatus = 'done' | 'pending' | 'failed';
export type ActivityFilter = 'all' | 'deposit' | 'withdraw' | 'convert' | 'earn';
export type Conversion = Record<string, unknown>;

export interface ActivityItem {
  key: string;
  detailKey: string;
  kind: ActivityKind;
  status: ActivityStatus;
  title: string;
  subtitle: string;
  amount: string;
  amountTone: 'gn' | 'mu' | 'tx';
  secondary?: string;
  statusLabel?: string;
  statusShort?: string;
  confLabel?: string;
  network?: string;
  fiatValue?: number;
  dayKey: string;
  at: number;
  currency: string;
  onHold?: boolean;
  tx?: Transaction;
  conversion?: Conversion;
}

const FAILED_DEPOSIT = ['failed', 'rejected', 'canceled', 'errored', 'skipped', 'refunding'];
const PENDING_DEPOSIT = ['submitted', 'processing', 'fee_processing', 'aml_processing', 'aml_suspicious', 'confirming'];
const WITHDRAWAL_STATUS = { sent: 'done', pending: 'pending', failed: 'failed' } as const;

export function rowState(row: Transaction): string {
  return String(row.state ?? row.aasm_state ?? '').toLowerCase();
}

export function rowStatus(row: Transaction): ActivityStatus {
  const state = rowState(row);
  if (row.type === 'withdraw') return WITHDRAWAL_STATUS[withdrawalMeaning(state).status];
  if (FAILED_DEPOSIT.includes(state)) return 'failed';
  return PENDING_DEPOSIT.includes(state) ? 'pending' : 'done';
}

export function isOnHold(row: Transaction | undefined): boolean {
  return row !== undefined && row.type === 'withdraw' && heldBack(withdrawalMeaning(rowState(row)));
}

export interface FeedContext {
  t: TFunction;
  lang: string;
  byId: CurrencyMap;
  code: string;
  fx: number | null;
  perCoin: boolean;
  // The coin whose screen shows the feed (per-coin mode).
  perspective?: string;
  now?: number;
}

function numberOf(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

function ownOrParent(byId: CurrencyMap, id: string, field: string): unknown {
  const own = Object.hasOwn(byId, id) ? byId[id]?.[field] : undefined;
  if (own !== undefined && own !== null) return own;
  const parent = coinOf(id);
  return Object.hasOwn(byId, parent) ? byId[parent]?.[field] : undefined;
}

export function precisionOf(byId: CurrencyMap, id: string): number {
  const p = numberOf(ownOrParent(byId, id, 'precision'));
  return p !== null && p >= 0 ? Math.trunc(p) : 8;
}

export function minConfirmationsOf(byId: CurrencyMap, id: string): number | null {
  const m = numberOf(ownOrParent(byId, id, 'min_confirmations'));
  return m !== null && m > 0 ? m : null;
}

export function networkOf(byId: CurrencyMap, id: string): string | undefined {
  const parent = coinOf(id);
  const record = Object.hasOwn(byId, parent) ? byId[parent] : undefined;
  for (const n of namedNetworks(record)) {
    const ncId = n.network_currency?.id;
    if (ncId === id || (!ncId && id === parent)) return networkShortName(n.name, n.long_name);
  }
  return undefined;
}

export function localDayKey(at: number): string {
  if (!Number.isFinite(at)) return '';
  const d = new Date(at);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

function relativeDay(at: number, now: number): 'today' | 'yesterday' | null {
  const key = localDayKey(at);
  const today = new Date(now);
  if (key === localDayKey(now)) return 'today';
  if (key === localDayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1).getTime())) return 'yesterday';
  return null;
}

function dayText(at: number, ctx: FeedContext): string {
  const rel = relativeDay(at, ctx.now ?? Date.now());
  if (rel === 'today') return `${ctx.t('common.today')} ${formatDate(at, 'time', ctx.lang)}`;
  if (rel === 'yesterday') return ctx.t('common.yesterday');
  return formatDate(at, 'day', ctx.lang);
}

// "Today 14:05", "Yesterday 09:12" or the date and time.
export function whenText(at: number, t: TFunction, lang: string, now = Date.now()): string {
  const rel = relativeDay(at, now);
  if (rel === 'today') return `${t('common.today')} ${formatDate(at, 'time', lang)}`;
  if (rel === 'yesterday') return `${t('common.yesterday')} ${formatDate(at, 'time', lang)}`;
  return formatDate(at, 'dayTime', lang);
}

export function txTime(row: Transaction): number {
  return Date.parse(String(row.created_at ?? ''));
}

// Seconds below 10^12, else milliseconds; ISO text is read too.
export function conversionTime(row: Conversion): number {
  const raw = row.created_at;
  const n = numberOf(raw);
  if (n !== null) return n < 1e12 ? n * 1000 : n;
  return Date.parse(String(raw ?? ''));
}

export function txDetailKey(row: Transaction): string {
  const type = String(row.type ?? '').toLowerCase();
  const currency = String(row.currency ?? '');
  const at = txTime(row);
  if (type === 'withdraw' && Number.isFinite(at)) return `withdraw:${currency}:${at}`;
  return [type, currency, String(row.txid || row.blockchain_txid || row.id || row.created_at || '')].join(':');
}

export function itemKey(row: Transaction, index: number): string {
  return [row.type, row.currency, row.txid || row.blockchain_txid || row.id || row.created_at, index].map((p) => String(p ?? '')).join(':');
}

export function buildActivityItem(row: Transaction, ctx: FeedContext, index: number): ActivityItem {
  const kind: ActivityKind = row.type === 'withdraw' ? 'withdraw' : 'deposit';
  const currency = String(row.currency ?? '').toLowerCase();
  const ticker = coinOf(currency).toUpperCase();
  const status = rowStatus(row);
  const precision = precisionOf(ctx.byId, currency);
  const amountNumber = Math.abs(numberOf(row.amount) ?? 0);
  // A decimal text is formatted from its digits, not through a float.
  const amountText = typeof row.amount === 'string' && numberOf(row.amount) !== null ? row.amount.trim().replace(/^[+\-]/, '') : amountNumber;
  let amount = formatAmount(amountText, Math.min(precision, 8), {
    lang: ctx.lang,
    code: ticker,
    trimZeros: precision > 2,
    // Only a deposit that was or will be credited carries the credit's "+".
    sign: kind === 'deposit' && status !== 'failed' ? 'always' : 'auto',
  });
  if (kind === 'withdraw') amount = MINUS + amount;
  const at = txTime(row);
  const valid = Number.isFinite(at);
  const network = networkOf(ctx.byId, currency);
  const parts = ctx.perCoin
    ? [valid ? dayText(at, ctx) : '', network, status === 'done' ? ctx.t('history.status.completed') : undefined]
    : [ticker, network, valid ? formatDate(at, 'time', ctx.lang) : ''];
  const item: ActivityItem = {
    key: itemKey(row, index),
    detailKey: txDetailKey(row),
    kind,
    status,
    // A failed deposit did not arrive: its title says so, not "Received".
    title: ctx.t(kind === 'deposit' && status === 'failed' ? 'history.kind.depositFailed' : `history.kind.${kind}`),
    subtitle: parts.filter((p): p is string => Boolean(p)).join(' · '),
    amount,
    amountTone: status === 'failed' ? 'mu' : kind === 'deposit' ? 'gn' : 'tx',
    dayKey: valid ? localDayKey(at) : '',
    at: valid ? at : 0,
    currency,
    tx: row,
  };
  if (network) item.network = network;
  const price = priceOf(ctx.byId[currency], ctx.byId) ?? priceOf(ctx.byId[coinOf(currency)], ctx.byId);
  if (price !== null && ctx.fx !== null) {
    item.fiatValue = amountNumber * price * ctx.fx;
    item.secondary = formatFiat(item.fiatValue, ctx.code, { lang: ctx.lang });
  }
  if (status === 'pending') {
    const minimum = minConfirmationsOf(ctx.byId, currency);
    const confirmations = typeof row.confirmations === 'number' && Number.isFinite(row.confirmations) ? row.confirmations : null;
    if (kind === 'deposit' && minimum !== null && confirmations !== null) {
      const n = Math.min(confirmations, minimum);
      item.statusLabel = ctx.t('history.confirmations', { n, m: minimum });
      item.statusShort = ctx.t('history.confirmationsShort', { n, m: minimum });
      item.confLabel = item.statusLabel;
    } else if (kind === 'withdraw' && withdrawalMeaning(rowState(row)).stage === 'approval') {
      item.statusLabel = ctx.t('history.status.approval');
      item.statusShort = ctx.t('history.status.approvalShort');
    } else {
      item.statusLabel = ctx.t('history.status.pending');
    }
  } else if (status === 'failed') {
    item.statusLabel = ctx.t('history.status.failed');
  }
  return item;
}

export function conversionStatus(row: Conversion): ActivityStatus {
  const state = String(row.state ?? '').toLowerCase();
  return state === 'done' ? 'done' : state === 'failed' ? 'failed' : 'pending';
}

export function buildConversionItem(row: Conversion, ctx: FeedContext): ActivityItem {
  const from = String(row.from ?? '').toLowerCase();
  const to = String(row.to ?? '').toLowerCase();
  const fromTicker = coinOf(from).toUpperCase();
  const toTicker = coinOf(to).toUpperCase();
  const at = conversionTime(row);
  const valid = Number.isFinite(at);
  const status = conversionStatus(row);
  // Trailing zeros are trimmed as for transactions, so both sides read alike.
  const toPrecision = precisionOf(ctx.byId, to);
  const fromPrecision = precisionOf(ctx.byId, from);
  const received = formatAmount(row.amount_out, Math.min(toPrecision, 8), {
    lang: ctx.lang,
    code: toTicker,
    sign: 'always',
    trimZeros: toPrecision > 2,
  });
  // The magnitude of the decimal text, without reading it through a float.
  const amountIn = typeof row.amount_in === 'string' ? row.amount_in.trim().replace(/^[+\-−]/, '') : row.amount_in;
  const sentAbs = formatAmount(typeof amountIn === 'number' ? Math.abs(amountIn) : amountIn, Math.min(fromPrecision, 8), {
    lang: ctx.lang,
    code: fromTicker,
    trimZeros: fromPrecision > 2,
  });
  const sent = MINUS + sentAbs;
  const coin = ctx.perCoin ? ctx.perspective : undefined;
  const fromSide = coin !== undefined && coinOf(from) === coin && coinOf(to) !== coin;
  const pair = `${fromTicker} → ${toTicker}`;
  const parts = ctx.perCoin ? [valid ? dayText(at, ctx) : '', pair] : [pair, valid ? formatDate(at, 'time', ctx.lang) : ''];
  const id = String(row.conversion_id ?? '');
  const item: ActivityItem = {
    key: `convert:${id}`,
    detailKey: `convert:${id}`,
    kind: 'convert',
    status,
    title: ctx.t('history.kind.convert'),
    subtitle: parts.filter(Boolean).join(' · '),
    amount: fromSide ? sent : received,
    secondary: fromSide ? received : sent,
    amountTone: status === 'failed' ? 'mu' : fromSide ? 'tx' : 'gn',
    dayKey: valid ? localDayKey(at) : '',
    at: valid ? at : 0,
    currency: fromSide ? from : to,
    conversion: row,
  };
  const usd = numberOf(row.usd);
  if (usd !== null && ctx.fx !== null) item.fiatValue = Math.abs(usd) * ctx.fx;
  if (status === 'failed') item.statusLabel = ctx.t('history.status.failed');
  if (status === 'pending') item.statusLabel = ctx.t('history.status.pending');
  return item;
}

// A withdrawal on hold (funds reserved) reads as pending with its own labels.
export function applyOnHold(item: ActivityItem, t: TFunction): ActivityItem {
  if (item.kind !== 'withdraw' || !isOnHold(item.tx)) return item;
  return {
    ...item,
    status: 'pending',
    onHold: true,
    statusLabel: t('desktop:tx.onHold'),
    statusShort: t('desktop:tx.onHoldShort'),
    amountTone: 'tx',
  };
}

export interface DayGroup {
  dayKey: string;
  at: number;
  items: ActivityItem[];
}

export function groupByDay<T extends { dayKey: string; at: number }>(items: readonly T[]): { dayKey: string; at: number; items: T[] }[] {
  const groups = new Map<string, { dayKey: string; at: number; items: T[] }>();
  for (const item of items) {
    const group = groups.get(item.dayKey);
    if (group) {
      group.items.push(item);
      if (item.at > group.at) group.at = item.at;
    } else {
      groups.set(item.dayKey, { dayKey: item.dayKey, at: item.at, items: [item] });
    }
  }
  return [...groups.values()].sort((a, b) => b.at - a.at);
}

export function dayLabel(dayKey: string, at: number, t: TFunction, lang?: string, now = Date.now()): string {
  if (dayKey !== '' && dayKey === localDayKey(now)) return t('common.today');
  const today = new Date(now);
  if (dayKey !== '' && dayKey === localDayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1).getTime())) {
    return t('common.yesterday');
  }
  return formatDate(at, 'dayGroup', lang);
}
