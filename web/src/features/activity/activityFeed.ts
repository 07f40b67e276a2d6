// One model of everything received, sent and converted: transaction rows and conversions as
// activity items, grouped by local day, paged, and found again from their detail keys.
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { RootState } from '../../app/store';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { useStore } from 'react-redux';
import { formatAmount, formatDate, formatFiat, MINUS } from '../../shared/format/formatters';
import { priceOf, selectCurrencyMap, selectDisplayFx, type CurrencyMap } from '../../data/wallet/amounts';
import { namedNetworks, networkShortName } from '../../data/wallet/networks';
import { fetchCurrencies } from '../../data/currency/currencySlice';
import { fetchHistory } from '../../data/convert/convertSlice';
import {
  fetchCoinTransactions,
  fetchTransactions,
  parentIdOf,
  type Transaction,
  type TransactionsState,
} from '../../data/transactions/transactionsSlice';
import { withdrawalMeaning } from '../../data/transactions/withdrawalStates';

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
const PAGE_SIZE = 30;
// A detail key's time may be this far from the row's own and still name it.
export const FIND_WINDOW_MS = 2000;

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
  return row !== undefined && row.type === 'withdraw' && withdrawalMeaning(rowState(row)).onHold === true;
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
  const parent = parentIdOf(id);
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
  const parent = parentIdOf(id);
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

function txTime(row: Transaction): number {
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

function itemKey(row: Transaction, index: number): string {
  return [row.type, row.currency, row.txid || row.blockchain_txid || row.id || row.created_at, index].map((p) => String(p ?? '')).join(':');
}

export function buildActivityItem(row: Transaction, ctx: FeedContext, index: number): ActivityItem {
  const kind: ActivityKind = row.type === 'withdraw' ? 'withdraw' : 'deposit';
  const currency = String(row.currency ?? '').toLowerCase();
  const ticker = parentIdOf(currency).toUpperCase();
  const status = rowStatus(row);
  const precision = precisionOf(ctx.byId, currency);
  const amountNumber = Math.abs(numberOf(row.amount) ?? 0);
  // A decimal text is formatted from its digits, not through a float.
  const amountText = typeof row.amount === 'string' && numberOf(row.amount) !== null ? row.amount.trim().replace(/^[+\-]/, '') : amountNumber;
  let amount = formatAmount(amountText, Math.min(precision, 8), {
    lang: ctx.lang,
    code: ticker,
    trimZeros: precision > 2,
    sign: kind === 'deposit' ? 'always' : 'auto',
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
    title: ctx.t(`history.kind.${kind}`),
    subtitle: parts.filter((p): p is string => Boolean(p)).join(' · '),
    amount,
    amountTone: status === 'failed' ? 'mu' : kind === 'deposit' ? 'gn' : 'tx',
    dayKey: valid ? localDayKey(at) : '',
    at: valid ? at : 0,
    currency,
    tx: row,
  };
  if (network) item.network = network;
  const price = priceOf(ctx.byId[currency], ctx.byId) ?? priceOf(ctx.byId[parentIdOf(currency)], ctx.byId);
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
  const fromTicker = parentIdOf(from).toUpperCase();
  const toTicker = parentIdOf(to).toUpperCase();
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
  const fromSide = coin !== undefined && parentIdOf(from) === coin && parentIdOf(to) !== coin;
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

// ---- Building the feed from the store ----

export interface FeedOptions {
  currency?: string;
  filter?: ActivityFilter;
  limit?: number;
}

// What the feed is built from: the transactions slice and the conversion history.
export interface FeedSource {
  transactions: TransactionsState;
  history: readonly unknown[];
}

export function feedSourceOf(state: RootState): FeedSource {
  return { transactions: state.transactions, history: state.convert.history };
}

function conversionsOf(source: FeedSource): Conversion[] {
  const list = source.history;
  return Array.isArray(list) ? list.filter((c): c is Conversion => typeof c === 'object' && c !== null && !Array.isArray(c)) : [];
}

// The earliest time of the conversions the all-coins feed shows: they join page by page, within
// the time the loaded transaction rows cover. While older pages exist that is the oldest loaded
// row's time (none before the first page is there); once every page is loaded, all of them.
const oldestLoaded = new WeakMap<readonly Transaction[], number>();

export function conversionsFrom(transactions: TransactionsState): number {
  const rows = transactions.transactions;
  if (!transactions.pagination.hasMore) return transactions.loading && rows.length === 0 ? Infinity : -Infinity;
  let oldest = oldestLoaded.get(rows);
  if (oldest === undefined) {
    oldest = Infinity;
    for (const row of rows) {
      const at = txTime(row);
      if (Number.isFinite(at) && at < oldest) oldest = at;
    }
    oldestLoaded.set(rows, oldest);
  }
  return oldest;
}

// Items already built from a row, for one context: a new page builds only its own rows.
interface ItemCache {
  rows: WeakMap<Transaction, { index: number; item: ActivityItem }>;
  conversions: WeakMap<Conversion, ActivityItem>;
}

const newCache = (): ItemCache => ({ rows: new WeakMap(), conversions: new WeakMap() });

function rowItem(row: Transaction, ctx: FeedContext, index: number, cache: ItemCache): ActivityItem {
  const held = cache.rows.get(row);
  if (held?.index === index) return held.item;
  // A row that moved (new rows above it) keeps what was built and takes its new key.
  const item = held ? { ...held.item, key: itemKey(row, index) } : buildActivityItem(row, ctx, index);
  cache.rows.set(row, { index, item });
  return item;
}

function conversionItem(row: Conversion, ctx: FeedContext, cache: ItemCache): ActivityItem {
  let item = cache.conversions.get(row);
  if (!item) {
    item = buildConversionItem(row, ctx);
    cache.conversions.set(row, item);
  }
  return item;
}

// Every item of the mode, newest first, before any filter.
function feedItems(source: FeedSource, ctx: FeedContext, parent: string | null, cache: ItemCache): ActivityItem[] {
  const rows = parent
    ? (source.transactions.byParent[parent]?.items ?? []).filter((r) => parentIdOf(String(r.currency ?? '')) === parent)
    : source.transactions.transactions;
  const items = rows.map((row, i) => rowItem(row, ctx, i, cache));
  const from = parent ? -Infinity : conversionsFrom(source.transactions);
  for (const c of conversionsOf(source)) {
    if (parent && parentIdOf(String(c.from ?? '')) !== parent && parentIdOf(String(c.to ?? '')) !== parent) continue;
    const item = conversionItem(c, ctx, cache);
    if (from === -Infinity || (item.at !== 0 && item.at >= from)) items.push(item);
  }
  // Stable, and nearly linear on the runs the backend's order already gives.
  items.sort((a, b) => b.at - a.at);
  return items;
}

export function filterViews(items: readonly ActivityItem[], filter: ActivityFilter = 'all', limit?: number): ActivityItem[] {
  const keep = (i: ActivityItem) => filter === 'all' || (filter === 'earn' ? (i.kind as string).startsWith('earn') : i.kind === filter);
  if (limit === undefined) return filter === 'all' ? (items as ActivityItem[]) : items.filter(keep);
  const out: ActivityItem[] = [];
  for (const item of items) {
    if (out.length >= limit) break;
    if (keep(item)) out.push(item);
  }
  return out;
}

export function buildViews(source: FeedSource, ctx: FeedContext, { currency, filter = 'all', limit }: FeedOptions = {}): ActivityItem[] {
  return filterViews(feedItems(source, ctx, currency ? parentIdOf(currency) : null, newCache()), filter, limit);
}

// ---- The one feed model: every reader of the store's feed (history, home, notifications, the
// poller) shares it; it is built again only when one of its inputs changes. ----

export interface FeedModel {
  ctx: FeedContext;
  items: ActivityItem[];
}

interface ModelEntry {
  inputs: readonly unknown[];
  contextInputs: readonly unknown[];
  model: FeedModel;
  cache: ItemCache;
}

const models = new Map<string, ModelEntry>();
const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));

// The feed of all coins (parent null) or of one coin, from the store as it stands.
export function feedModelOf(state: RootState, t: TFunction, lang: string, parent: string | null): FeedModel {
  const byId = selectCurrencyMap(state);
  const code = state.preferences.displayCurrency;
  const fx = selectDisplayFx(state);
  // The texts the items carry change when a language's bundle arrives.
  const texts = `${t('history.kind.deposit')}|${t('desktop:tx.onHoldShort')}`;
  const contextInputs = [byId, code, fx, lang, texts];
  const source = feedSourceOf(state);
  const rows = parent ? state.transactions.byParent[parent]?.items : state.transactions.transactions;
  const inputs = [...contextInputs, rows, source.history, parent ? null : conversionsFrom(state.transactions)];
  const id = parent ?? '';
  const held = models.get(id);
  if (held && sameList(held.inputs, inputs)) return held.model;
  let ctx: FeedContext;
  let cache: ItemCache;
  if (held && sameList(held.contextInputs, contextInputs)) {
    ({ ctx } = held.model);
    ({ cache } = held);
  } else {
    ctx = { t, lang, byId, code, fx, perCoin: parent !== null };
    if (parent !== null) ctx.perspective = parent;
    cache = newCache();
  }
  const model = { ctx, items: feedItems(source, ctx, parent, cache) };
  models.set(id, { inputs, contextInputs, model, cache });
  return model;
}

// Filtered views of a model, shared by the readers that ask for the same.
const viewCache = new WeakMap<FeedModel, Map<string, ActivityItem[]>>();

export function feedViews(model: FeedModel, filter: ActivityFilter = 'all', limit?: number): ActivityItem[] {
  let byOptions = viewCache.get(model);
  if (!byOptions) {
    byOptions = new Map();
    viewCache.set(model, byOptions);
  }
  const id = `${filter}|${limit ?? ''}`;
  let views = byOptions.get(id);
  if (!views) {
    views = filterViews(model.items, filter, limit);
    byOptions.set(id, views);
  }
  return views;
}

const WITHDRAW_KEY = /^withdraw:([^:]*):(-?\d+(?:\.\d+)?)$/;

// The item named by a detail key: in the views, in the per-coin caches, or (for a withdrawal's
// time key) the withdrawal of that currency whose id is the number or whose time lies within
// FIND_WINDOW_MS of it.
export function findItem(key: string, views: readonly ActivityItem[], source: FeedSource, ctx: FeedContext): ActivityItem | null {
  const inViews = views.find((v) => v.detailKey === key);
  if (inViews) return inViews;
  const caches = Object.values(source.transactions.byParent);
  for (const cache of caches) {
    const i = cache.items.findIndex((row) => txDetailKey(row) === key);
    if (i >= 0) return buildActivityItem(cache.items[i]!, ctx, i);
  }
  const m = WITHDRAW_KEY.exec(key);
  if (!m) return null;
  const currency = m[1]!;
  const number = Number(m[2]);
  const matches = (row: Transaction) =>
    row.type === 'withdraw' &&
    String(row.currency ?? '') === currency &&
    ((row.id !== undefined && row.id !== null && String(row.id) === m[2]) || Math.abs(txTime(row) - number) < FIND_WINDOW_MS);
  const view = views.find((v) => v.tx !== undefined && matches(v.tx));
  if (view) return view;
  for (const cache of caches) {
    const i = cache.items.findIndex(matches);
    if (i >= 0) return buildActivityItem(cache.items[i]!, ctx, i);
  }
  return null;
}

// The feed's loader alone: it reads nothing of the store until it runs, so a component that only
// loads (the notification poller) does not render again with the feed's loading state.
export function useFeedLoader(currency?: string): () => Promise<void> {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const parent = currency ? parentIdOf(currency) : null;
  return useCallback(async () => {
    const state = store.getState();
    const jobs: Promise<unknown>[] = [];
    if (parent) {
      const record = selectCurrencyMap(state)[parent];
      const currencies = [parent, ...namedNetworks(record).flatMap((n) => (n.network_currency ? [n.network_currency.id.toLowerCase()] : []))];
      jobs.push(dispatch(fetchCoinTransactions({ parent, currencies, limit: 20 })));
    } else {
      jobs.push(dispatch(fetchTransactions({ limit: PAGE_SIZE, page: 1, order_by: 'desc', keepLoaded: true })));
    }
    jobs.push(dispatch(fetchHistory()));
    if (state.currency.currencies.length === 0 && !state.currency.loading) jobs.push(dispatch(fetchCurrencies()));
    await Promise.allSettled(jobs);
  }, [dispatch, store, parent]);
}

// Whether the feed of all coins (parent null) or of one coin is loading.
export function selectFeedLoading(state: RootState, parent: string | null): boolean {
  return parent ? (state.transactions.byParent[parent]?.loading ?? true) : state.transactions.loading;
}

// The feed's items alone, without its loading state: a reader of these renders again only when
// the items change, not with every reload of the same rows.
export function useFeedViews({ currency, filter = 'all', limit }: FeedOptions = {}): { model: FeedModel; views: ActivityItem[] } {
  const { t, i18n } = useTranslation();
  const parent = currency ? parentIdOf(currency) : null;
  const lang = i18n.language;
  const model = useAppSelector((s) => feedModelOf(s, t, lang, parent));
  const views = useMemo(() => feedViews(model, filter, limit), [model, filter, limit]);
  return { model, views };
}

export function useActivityFeed({ currency, filter = 'all', limit }: FeedOptions = {}) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const parent = currency ? parentIdOf(currency) : null;
  const { model, views } = useFeedViews({ currency, filter, limit });
  const byParent = useAppSelector((s) => s.transactions.byParent);
  const cache = parent ? byParent[parent] : undefined;
  const loading = useAppSelector((s) => selectFeedLoading(s, parent));
  const error = useAppSelector((s) => (parent ? (s.transactions.byParent[parent]?.error ?? null) : s.transactions.error));
  const hasMore = useAppSelector((s) => (parent ? false : s.transactions.pagination.hasMore));
  const { ctx } = model;

  const groups = useMemo(() => groupByDay(views), [views]);
  const pendingDeposits = useMemo(() => views.filter((v) => v.kind === 'deposit' && v.status === 'pending'), [views]);

  const load = useFeedLoader(currency);

  const loadMore = useCallback(async () => {
    const s = store.getState().transactions;
    if (parent || !s.pagination.hasMore || s.loading) return;
    await dispatch(fetchTransactions({ limit: PAGE_SIZE, page: s.pagination.currentPage + 1, order_by: 'desc' }));
  }, [dispatch, store, parent]);

  const find = useCallback((key: string) => findItem(key, views, feedSourceOf(store.getState()), ctx), [views, byParent, ctx, store]); // eslint-disable-line react-hooks/exhaustive-deps

  return {
    views,
    groups,
    pendingDeposits,
    loading,
    error,
    failedIds: parent ? (cache?.failed ?? []) : [],
    hasMore,
    load,
    loadMore,
    find,
    ctx,
  };
}
