import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { safeApi } from '../../api/client';
import { before, sameData } from '../../shared/sameData';
import { API_ENDPOINTS } from '../../api/endpoints';
import { setLoadStatus, startLoad, type LoadStatus } from '../../shared/store/loadStatus';
import { coinOf } from '../../shared/coins';

export interface TransactionFilters {
  currency?: string;
  order_by?: string;
  time_from?: string | number;
  time_to?: string | number;
  deposit_state?: string;
  withdraw_state?: string;
  txid?: string;
  limit?: number;
  page?: number;
}

export type Transaction = Record<string, unknown>;

export interface TransactionsRequest extends TransactionFilters {
  // A reload of the first page that keeps the later pages the user has loaded (the feed's
  // refresh and the poller); without it the first page replaces the list.
  keepLoaded?: boolean;
}

export interface CoinCache {
  items: Transaction[];
  loading: boolean;
  error: string | null;
  requestId?: string;
  failed?: string[];
}

export interface TransactionsState {
  transactions: Transaction[];
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  loading: boolean;
  error: string | null;
  filters: TransactionFilters;
  pagination: { currentPage: number; totalPages: number; hasMore: boolean };
  byParent: Record<string, CoinCache>;
}

export const initialTransactionsState: TransactionsState = {
  transactions: [],
  status: 'idle',
  loading: false,
  error: null,
  filters: { limit: 100, page: 1 },
  pagination: { currentPage: 1, totalPages: 1, hasMore: false },
  byParent: {},
};

const QUERY_ORDER = ['currency', 'order_by', 'time_from', 'time_to', 'deposit_state', 'withdraw_state', 'txid', 'limit', 'page'] as const;

// Only the query fields are sent (not `keepLoaded`).
export function transactionsUrl(filters: TransactionFilters = {}): string {
  const query = new URLSearchParams();
  for (const key of QUERY_ORDER) {
    const value = filters[key];
    if (value !== undefined && value !== null && value !== '') query.set(key, String(value));
  }
  const text = query.toString();
  return text ? `${API_ENDPOINTS.TRANSACTIONS}?${text}` : API_ENDPOINTS.TRANSACTIONS;
}

export function transactionKey(row: Transaction): string {
  const ref = row.txid || row.blockchain_txid || row.id || row.created_at;
  return `${String(row.type ?? '').toLowerCase()}:${String(row.currency ?? '')}:${String(ref ?? '')}`;
}

function timeOf(row: Transaction): number {
  const t = Date.parse(String(row.created_at ?? ''));
  return Number.isFinite(t) ? t : 0;
}

export interface TransactionsPage {
  data: Transaction[];
  page: number;
  total: number;
  per_page: number;
  total_pages: number;
}

export const fetchTransactions = createAsyncThunk<TransactionsPage, TransactionsRequest | undefined, { rejectValue: string }>(
  'transactions/fetchTransactions',
  async (filters = {}, { rejectWithValue }) => {
    const limit = filters.limit || 100;
    const page = filters.page || 1;
    const result = await safeApi.get<Transaction[]>(transactionsUrl({ ...filters, limit, page }));
    if (!result.success) return rejectWithValue(result.message || 'Failed to fetch transactions');
    const data = Array.isArray(result.data) ? result.data : [];
    const count = data.length;
    return { data, page, total: count, per_page: limit, total_pages: count === limit ? page + 1 : page };
  },
);

export const fetchCoinTransactions = createAsyncThunk<
  { parent: string; data: Transaction[]; failed?: string[] },
  { parent: string; currencies?: string[]; limit?: number },
  { rejectValue: string }
>('transactions/fetchCoinTransactions', async ({ parent, currencies = [], limit = 20 }, { rejectWithValue }) => {
  const base = coinOf(parent);
  const ids = [...new Set([base, ...currencies.map((c) => c.toLowerCase())])];
  const results = await Promise.all(
    ids.map((currency) => safeApi.get<Transaction[]>(transactionsUrl({ currency, limit, page: 1, order_by: 'desc' }))),
  );
  if (!results.some((r) => r.success)) {
    const first = results[0];
    return rejectWithValue((first && !first.success && first.message) || 'Failed to fetch transactions');
  }
  const failed = ids.filter((_id, i) => !results[i]!.success);
  const seen = new Set<string>();
  const rows: Transaction[] = [];
  results.forEach((r) => {
    if (!r.success || !Array.isArray(r.data)) return;
    for (const row of r.data) {
      const key = transactionKey(row);
      if (seen.has(key)) continue;
      seen.add(key);
      rows.push(row);
    }
  });
  rows.sort((a, b) => timeOf(b) - timeOf(a));
  return failed.length > 0 ? { parent: base, data: rows, failed } : { parent: base, data: rows };
});

const EMPTY_CACHE: CoinCache = { items: [], loading: false, error: null };

// The fresh first page followed by the loaded rows it does not hold again, when the two meet;
// null when they share no row (more new rows than a page: keeping the rest would leave a gap).
function mergeFirstPage(loaded: readonly Transaction[], fresh: readonly Transaction[]): Transaction[] | null {
  const freshKeys = new Set(fresh.map(transactionKey));
  if (!loaded.some((row) => freshKeys.has(transactionKey(row)))) return null;
  return [...fresh, ...loaded.filter((row) => !freshKeys.has(transactionKey(row)))];
}

// The fresh rows with every row that reads as the loaded one of its key kept as that object (what
// is built from a row is kept with it); the loaded list itself when nothing differs.
function reuseRows(loaded: readonly Transaction[], fresh: readonly Transaction[]): Transaction[] {
  const byKey = new Map<string, Transaction>();
  for (const row of loaded) byKey.set(transactionKey(row), row);
  let same = fresh.length === loaded.length;
  const out = fresh.map((row, i) => {
    const held = byKey.get(transactionKey(row));
    const kept = held !== undefined && sameData(held, row) ? held : row;
    if (kept !== loaded[i]) same = false;
    return kept;
  });
  return same ? (loaded as Transaction[]) : out;
}

const transactionsSlice = createSlice({
  name: 'transactions',
  initialState: initialTransactionsState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchTransactions.pending, (state, action) => {
        // The poller's and the refresh's reload of the first page; a further page still shows
        // that it is loading.
        startLoad(state, { refresh: action.meta.arg?.keepLoaded === true && (action.meta.arg.page ?? 1) === 1 });
        state.error = null;
      })
      .addCase(fetchTransactions.fulfilled, (state, action) => {
        const { data, page, total_pages } = action.payload;
        // Read without drafts: the list may hold thousands of rows.
        const loaded = before(state.transactions);
        setLoadStatus(state, 'ready');
        if (page === 1 && action.meta.arg?.keepLoaded && state.pagination.currentPage > 1) {
          // The later pages stay, and so does where the next one starts.
          const merged = mergeFirstPage(loaded, data);
          if (merged) {
            const rows = reuseRows(loaded, merged);
            if (rows !== loaded) state.transactions = rows;
            return;
          }
        }
        if (page === 1) {
          const rows = reuseRows(loaded, data);
          if (rows !== loaded) state.transactions = rows;
        } else {
          // Rows that moved down a page since the earlier pages were read are not listed twice.
          const have = new Set(loaded.map(transactionKey));
          state.transactions = [...loaded, ...data.filter((row) => !have.has(transactionKey(row)))];
        }
        const pagination = { currentPage: page, totalPages: total_pages, hasMore: page < total_pages };
        if (!sameData(before(state.pagination), pagination)) state.pagination = pagination;
      })
      .addCase(fetchTransactions.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to fetch transactions';
      })
      .addCase(fetchCoinTransactions.pending, (state, action) => {
        const parent = coinOf(action.meta.arg.parent);
        state.byParent[parent] = {
          items: state.byParent[parent]?.items ?? [],
          loading: true,
          error: null,
          requestId: action.meta.requestId,
        };
      })
      .addCase(fetchCoinTransactions.fulfilled, (state, action) => {
        const parent = coinOf(action.meta.arg.parent);
        const cache = state.byParent[parent];
        if (!cache || cache.requestId !== action.meta.requestId) return;
        const next: CoinCache = { items: action.payload.data, loading: false, error: null, requestId: cache.requestId };
        if (action.payload.failed && action.payload.failed.length > 0) next.failed = action.payload.failed;
        state.byParent[parent] = next;
      })
      .addCase(fetchCoinTransactions.rejected, (state, action) => {
        const parent = coinOf(action.meta.arg.parent);
        const cache = state.byParent[parent];
        if (!cache || cache.requestId !== action.meta.requestId) return;
        state.byParent[parent] = { ...cache, loading: false, error: action.payload ?? 'Failed to fetch transactions' };
      });
  },
});

type WithTransactions = { transactions: TransactionsState };
export const selectTransactions = (s: WithTransactions) => s.transactions.transactions;
export const selectTransactionsLoading = (s: WithTransactions) => s.transactions.loading;
export const selectTransactionsError = (s: WithTransactions) => s.transactions.error;
export const selectTransactionsPagination = (s: WithTransactions) => s.transactions.pagination;
export const selectCoinTransactions = (s: WithTransactions, coin: string): CoinCache =>
  s.transactions.byParent[coinOf(coin)] ?? EMPTY_CACHE;

export default transactionsSlice.reducer;
