// Deposits and withdrawals as activity items, for the recent-activity lists of the wallet screens.
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { useAppDispatch, useAppSelector } from '../../app/store/hooks';
import { formatAmount, formatDate, formatFiat, MINUS } from '../../common/format/formatters';
import { priceOf, selectCurrencyMap, selectDisplayFx, type CurrencyMap } from '../wallet/amounts';
import { namedNetworks, networkShortName } from '../wallet/networks';
import {
  fetchCoinTransactions,
  fetchTransactions,
  parentIdOf,
  selectCoinTransactions,
  type Transaction,
} from '../transactions/transactionsSlice';

export type ActivityKind = 'deposit' | 'withdraw' | 'convert';
export type ActivityStatus = 'done' | 'pending' | 'failed';
export type ActivityFilter = 'all' | 'deposit' | 'withdraw';

export interface ActivityItem {
  key: string;
  kind: ActivityKind;
  status: ActivityStatus;
  title: string;
  subtitle: string;
  amount: string;
  amountTone: 'gn' | 'mu' | 'tx';
  secondary?: string;
  statusLabel?: string;
  statusShort?: string;
  network?: string;
  fiatValue?: number;
  at: number;
  currency: string;
  onHold?: boolean;
  tx: Transaction;
}

const FAILED = ['failed', 'rejected', 'canceled', 'errored', 'skipped', 'refunding'];
const PENDING_DEPOSIT = ['submitted', 'processing', 'fee_processing', 'aml_processing', 'aml_suspicious', 'confirming'];
const PENDING_WITHDRAW = ['prepared', 'submitted', 'accepted', 'processing', 'confirming', 'under_review', 'to_reject'];

export function rowState(row: Transaction): string {
  return String(row.state ?? row.aasm_state ?? '').toLowerCase();
}

export function rowStatus(row: Transaction): ActivityStatus {
  const state = rowState(row);
  if (FAILED.includes(state)) return 'failed';
  const pending = row.type === 'withdraw' ? PENDING_WITHDRAW : PENDING_DEPOSIT;
  return pending.includes(state) ? 'pending' : 'done';
}

export interface FeedContext {
  t: TFunction;
  lang: string;
  byId: CurrencyMap;
  code: string;
  fx: number | null;
  perCoin: boolean;
}

function numberOf(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

function ownOrParent(byId: CurrencyMap, id: string, field: string): unknown {
  const own = byId[id]?.[field];
  if (own !== undefined && own !== null) return own;
  return byId[parentIdOf(id)]?.[field];
}

function networkOf(byId: CurrencyMap, id: string): string | undefined {
  const parent = parentIdOf(id);
  for (const n of namedNetworks(byId[parent])) {
    const ncId = n.network_currency?.id;
    if (ncId === id || (!ncId && id === parent)) return networkShortName(n.name, n.long_name);
  }
  return undefined;
}

function dayText(at: number, ctx: FeedContext): string {
  const day = new Date(at);
  const today = new Date();
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  const same = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (same(day, today)) return `${ctx.t('common.today')} ${formatDate(day, 'time', ctx.lang)}`;
  if (same(day, yesterday)) return ctx.t('common.yesterday');
  return formatDate(day, 'day', ctx.lang);
}

export function buildActivityItem(row: Transaction, ctx: FeedContext, index: number): ActivityItem {
  const kind: ActivityKind = row.type === 'withdraw' ? 'withdraw' : 'deposit';
  const currency = String(row.currency ?? '').toLowerCase();
  const ticker = parentIdOf(currency).toUpperCase();
  const status = rowStatus(row);
  const precisionRaw = numberOf(ownOrParent(ctx.byId, currency, 'precision'));
  const precision = precisionRaw ?? 8;
  const amountNumber = Math.abs(numberOf(row.amount) ?? 0);
  let amount = formatAmount(amountNumber, Math.min(precision, 8), {
    lang: ctx.lang,
    code: ticker,
    trimZeros: precision > 2,
    sign: kind === 'deposit' ? 'always' : 'auto',
  });
  if (kind === 'withdraw') amount = MINUS + amount;
  const at = Date.parse(String(row.created_at ?? ''));
  const network = networkOf(ctx.byId, currency);
  const parts = ctx.perCoin
    ? [Number.isFinite(at) ? dayText(at, ctx) : '', network, status === 'done' ? ctx.t('history.status.completed') : undefined]
    : [ticker, network, Number.isFinite(at) ? dayText(at, ctx) : ''];
  const item: ActivityItem = {
    key: [row.type, row.currency, row.txid || row.blockchain_txid || row.id || row.created_at, index].map((p) => String(p ?? '')).join(':'),
    kind,
    status,
    title: ctx.t(`history.kind.${kind}`),
    subtitle: parts.filter((p): p is string => Boolean(p)).join(' · '),
    amount,
    amountTone: status === 'failed' ? 'mu' : kind === 'deposit' ? 'gn' : 'tx',
    at: Number.isFinite(at) ? at : 0,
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
    const minimum = numberOf(ownOrParent(ctx.byId, currency, 'min_confirmations'));
    const confirmations = typeof row.confirmations === 'number' ? row.confirmations : null;
    if (kind === 'deposit' && minimum !== null && minimum > 0 && confirmations !== null) {
      const n = Math.min(confirmations, minimum);
      item.statusLabel = ctx.t('history.confirmations', { n, m: minimum });
      item.statusShort = ctx.t('history.confirmationsShort', { n, m: minimum });
    } else if (kind === 'withdraw' && rowState(row) === 'accepted') {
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

// A withdrawal on hold (funds reserved) reads as pending with its own labels.
export function applyOnHold(item: ActivityItem, t: TFunction): ActivityItem {
  if (item.kind !== 'withdraw' || rowState(item.tx) !== 'skipped') return item;
  return {
    ...item,
    status: 'pending',
    onHold: true,
    statusLabel: t('desktop:tx.onHold'),
    statusShort: t('desktop:tx.onHoldShort'),
    amountTone: 'tx',
  };
}

export interface FeedOptions {
  currency?: string;
  filter?: ActivityFilter;
  limit?: number;
}

export function useActivityFeed({ currency, filter = 'all', limit }: FeedOptions = {}) {
  const { t, i18n } = useTranslation();
  const dispatch = useAppDispatch();
  const parent = currency ? parentIdOf(currency) : null;
  const all = useAppSelector((s) => s.transactions);
  const cache = useAppSelector((s) => (parent ? selectCoinTransactions(s, parent) : null));
  const created = useAppSelector((s) => (parent ? Object.prototype.hasOwnProperty.call(s.transactions.byParent, parent) : true));
  const byId = useAppSelector(selectCurrencyMap);
  const fx = useAppSelector(selectDisplayFx);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const lang = i18n.language;

  const views = useMemo(() => {
    const ctx: FeedContext = { t, lang, byId, code, fx, perCoin: parent !== null };
    const rows = parent ? (cache?.items ?? []).filter((r) => parentIdOf(String(r.currency ?? '')) === parent) : all.transactions;
    let items = rows.map((row, i) => buildActivityItem(row, ctx, i)).sort((a, b) => b.at - a.at);
    if (filter !== 'all') items = items.filter((item) => item.kind === filter);
    return limit !== undefined ? items.slice(0, limit) : items;
  }, [t, lang, byId, code, fx, parent, cache, all.transactions, filter, limit]);

  const load = useCallback(async () => {
    if (parent) {
      const record = byId[parent];
      const currencies = [parent, ...namedNetworks(record).flatMap((n) => (n.network_currency ? [n.network_currency.id.toLowerCase()] : []))];
      await dispatch(fetchCoinTransactions({ parent, currencies, limit: 20 }));
    } else {
      await dispatch(fetchTransactions({ limit: 30, page: 1, order_by: 'desc' }));
    }
  }, [dispatch, parent, byId]);

  return {
    views,
    loading: parent ? !created || Boolean(cache?.loading) : all.loading,
    error: parent ? (cache?.error ?? null) : all.error,
    load,
  };
}
