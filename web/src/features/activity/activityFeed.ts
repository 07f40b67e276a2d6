// The store-bound activity feed: everything received, sent and converted from the store, paged,
// and found again from their detail keys.
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { RootState } from '../../app/store';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { useStore } from 'react-redux';
import { selectCurrencyMap, selectDisplayFx } from '../../data/wallet/amounts';
import { namedNetworks } from '../../data/wallet/networks';
import { fetchCurrencies } from '../../data/currency/currencySlice';
import { fetchHistory } from '../../data/convert/convertSlice';
import {
  fetchCoinTransactions,
  fetchTransactions,
  type Transaction,
  type TransactionsState,
} from '../../data/transactions/transactionsSlice';
import {
  buildActivityItem,
  buildConversionItem,
  groupByDay,
  itemKey,
  txDetailKey,
  txTime,
  type ActivityFilter,
  type ActivityItem,
  type Conversion,
  type FeedContext,
} from './activityItems';
import { coinOf } from '../../shared/coins';

const PAGE_SIZE = 30;
// A detail key's time may be this far from the row's own and still name it.
export const FIND_WINDOW_MS = 2000;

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
    ? (source.transactions.byParent[parent]?.items ?? []).filter((r) => coinOf(String(r.currency ?? '')) === parent)
    : source.transactions.transactions;
  const items = rows.map((row, i) => rowItem(row, ctx, i, cache));
  const from = parent ? -Infinity : conversionsFrom(source.transactions);
  for (const c of conversionsOf(source)) {
    if (parent && coinOf(String(c.from ?? '')) !== parent && coinOf(String(c.to ?? '')) !== parent) continue;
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
  return filterViews(feedItems(source, ctx, currency ? coinOf(currency) : null, newCache()), filter, limit);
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
  const parent = currency ? coinOf(currency) : null;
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
  const parent = currency ? coinOf(currency) : null;
  const lang = i18n.language;
  const model = useAppSelector((s) => feedModelOf(s, t, lang, parent));
  const views = useMemo(() => feedViews(model, filter, limit), [model, filter, limit]);
  return { model, views };
}

export function useActivityFeed({ currency, filter = 'all', limit }: FeedOptions = {}) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const parent = currency ? coinOf(currency) : null;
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
