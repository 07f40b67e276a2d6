// The market data of convert: its pairs, a quote and the conversion history, with the errors
// the convert API answers.
import { createAsyncThunk, type ActionReducerMapBuilder } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { safeApi, type SafeResult } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { normalizeDecimal, isDecimal } from '../../shared/format/decimalMath';
import { isDroppedAnswerOf } from '../../shared/store/accountEpoch';
import { setStatus, type Conversion, type ConvertError, type ConvertMode, type ConvertPair, type ConvertQuote, type ConvertState } from './convertState';

export const CONVERT_ERROR_CODES = [
  'disabled',
  'pair_unsupported',
  'amount_required',
  'amount_invalid',
  'amount_below_min',
  'above_cap',
  'price_unavailable',
  'insufficient_balance',
  'quote_expired',
  'quote_not_found',
  'quote_used',
  'quote_invalid',
  'treasury_float_low',
  'rate_limited',
  'ledger_ambiguous',
  'idempotency_key_mismatch',
  'forbidden',
  'unauthorized',
  'not_recorded',
] as const;

export interface ConvertFailure {
  errors?: readonly unknown[];
  status?: number;
  message?: string;
}

export function classifyConvertError(failure: ConvertFailure | null | undefined): ConvertError {
  const errors = Array.isArray(failure?.errors) ? failure.errors.map(String) : [];
  const status = typeof failure?.status === 'number' ? failure.status : null;
  const message = typeof failure?.message === 'string' ? failure.message : '';
  const own = errors.find((e) => e.startsWith('convert.'));
  let code = 'generic';
  if (own !== undefined) code = own.slice('convert.'.length);
  else if (errors.some((e) => e.startsWith('authz.'))) code = 'unauthorized';
  else if (status === 429) code = 'rate_limited';
  else if (status === 503) code = 'disabled';
  return { code, status, message };
}

export function convertErrorKey(error: Pick<ConvertError, 'code'> | null | undefined): string {
  const code = error?.code ?? '';
  return (CONVERT_ERROR_CODES as readonly string[]).includes(code) ? `convert.errors.${code}` : 'convert.errors.generic';
}

// A used quote was booked, so only an expired or unknown one means a new price.
export function isQuoteStale(error: Pick<ConvertError, 'code'> | null | undefined): boolean {
  const code = error?.code;
  return code === 'quote_expired' || code === 'quote_not_found';
}

export const GENERIC: ConvertError = { code: 'generic', status: null, message: '' };

export const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

function modeOf(value: unknown): ConvertMode | null {
  return value === 'rehearsal' || value === 'live' ? value : null;
}

// A usable quote lifetime in seconds: a missing, zero or negative one falls back, and never less
// than one second, so an expired quote cannot renew itself in a tight loop.
export function quoteLifetimeS(ttl: unknown, fallback: number): number {
  const own = typeof ttl === 'number' && Number.isFinite(ttl) && ttl > 0 ? ttl : null;
  const safeFallback = Number.isFinite(fallback) && fallback > 0 ? fallback : 15;
  return Math.max(1, own ?? safeFallback);
}

function rejectWith<T>(result: SafeResult<T>): ConvertError {
  return result.success ? GENERIC : classifyConvertError(result);
}

export interface PairsAnswer {
  pairs: ConvertPair[];
  mode: ConvertMode | null;
  ttl_s?: unknown;
}

export const fetchPairs = createAsyncThunk<PairsAnswer, void, { rejectValue: ConvertError }>(
  'convert/fetchPairs',
  async (_arg, { rejectWithValue }) => {
    const result = await safeApi.get<unknown>(API_ENDPOINTS.CONVERT_PAIRS);
    if (!result.success || !isObject(result.data) || !Array.isArray(result.data.pairs)) return rejectWithValue(rejectWith(result));
    const pairs = result.data.pairs.filter(
      (p): p is ConvertPair => isObject(p) && typeof p.from === 'string' && p.from !== '' && typeof p.to === 'string' && p.to !== '',
    );
    return { pairs, mode: modeOf(result.data.mode), ttl_s: result.data.ttl_s };
  },
);

export interface QuoteRequest {
  from: string;
  to: string;
  amount_in?: string;
  amount_out?: string;
}

// Amounts go out as plain decimal texts ("0.0000001", never "1e-7").
function plainAmountText(value: string | undefined): string | undefined {
  if (value === undefined || value === '') return undefined;
  return isDecimal(value) ? normalizeDecimal(value) : value;
}

export const requestQuote = createAsyncThunk<{ quote: ConvertQuote; receivedAtMs: number }, QuoteRequest, { rejectValue: ConvertError }>(
  'convert/requestQuote',
  async ({ from, to, amount_in, amount_out }, { rejectWithValue }) => {
    const body: Record<string, string> = { from, to };
    const amountIn = plainAmountText(amount_in);
    const amountOut = plainAmountText(amount_out);
    if (amountIn !== undefined) body.amount_in = amountIn;
    if (amountOut !== undefined) body.amount_out = amountOut;
    const result = await safeApi.post<unknown>(API_ENDPOINTS.CONVERT_QUOTE, body);
    if (!result.success || !isObject(result.data) || typeof result.data.quote_id !== 'string' || result.data.quote_id === '') {
      return rejectWithValue(rejectWith(result));
    }
    return { quote: result.data as ConvertQuote, receivedAtMs: Date.now() };
  },
);

export const fetchHistory = createAsyncThunk<
  Conversion[],
  void,
  { rejectValue: ConvertError; fulfilledMeta: { tag: string | null } }
>('convert/fetchHistory', async (_arg, { getState, rejectWithValue, fulfillWithValue }) => {
  // The list held and the tag of the answer it was read from: the same answer again comes back
  // without its data (the whole history, each time), and the list held stands.
  const { history: held, historyTag } = (getState() as { convert: ConvertState }).convert;
  const result = await safeApi.get<unknown>(API_ENDPOINTS.CONVERT_HISTORY, historyTag ? { sameAs: historyTag } : undefined);
  if (result.success && result.unchanged && historyTag) return fulfillWithValue(held, { tag: historyTag });
  if (!result.success || !isObject(result.data) || !Array.isArray(result.data.conversions)) return rejectWithValue(rejectWith(result));
  return fulfillWithValue(result.data.conversions.filter(isObject) as Conversion[], { tag: result.tag ?? null });
});

// The start of a reload of the pairs or the history: what is held stays ready (as startLoad).
function startReload(state: ConvertState, what: 'pairs' | 'history'): void {
  if (state[`${what}Status`] !== 'ready') setStatus(state, what, 'loading');
}

function samePairs(a: readonly ConvertPair[], b: readonly ConvertPair[]): boolean {
  return a.length === b.length && a.every((p, i) => JSON.stringify(p) === JSON.stringify(b[i]));
}

export function marketCases(builder: ActionReducerMapBuilder<ConvertState>): void {
  builder
    .addCase(fetchPairs.pending, (state) => {
      startReload(state, 'pairs');
    })
    .addCase(fetchPairs.fulfilled, (state, { payload }) => {
      setStatus(state, 'pairs', 'ready');
      state.pairsError = null;
      if (!samePairs(state.pairs, payload.pairs)) state.pairs = payload.pairs;
      state.mode = payload.mode;
      state.ttlS = quoteLifetimeS(payload.ttl_s, state.ttlS);
    })
    .addCase(fetchPairs.rejected, (state, action) => {
      setStatus(state, 'pairs', 'failed');
      const error = action.payload ?? GENERIC;
      state.pairsError = error;
      if (error.status === 401 || error.status === 403 || error.status === 404) state.mode = null;
    })
    .addCase(requestQuote.pending, (state, action) => {
      setStatus(state, 'quote', 'loading');
      state.quoteError = null;
      state.latestQuoteRequestId = action.meta.requestId;
    })
    .addCase(requestQuote.fulfilled, (state, action) => {
      if (action.meta.requestId !== state.latestQuoteRequestId) return;
      const { quote, receivedAtMs } = action.payload;
      setStatus(state, 'quote', 'ready');
      state.quote = quote;
      if (quote.mode === null || quote.mode === 'rehearsal' || quote.mode === 'live') state.mode = quote.mode;
      state.quoteExpiresAtMs = receivedAtMs + quoteLifetimeS(quote.ttl_s, state.ttlS) * 1000;
    })
    .addCase(requestQuote.rejected, (state, action) => {
      if (action.meta.requestId !== state.latestQuoteRequestId) return;
      setStatus(state, 'quote', 'failed');
      state.quote = null;
      state.quoteExpiresAtMs = null;
      state.quoteError = action.payload ?? GENERIC;
    })
    .addCase(fetchHistory.pending, (state) => {
      startReload(state, 'history');
    })
    .addCase(fetchHistory.fulfilled, (state, action) => {
      setStatus(state, 'history', 'ready');
      if (!sameData(before(state.history), action.payload)) state.history = action.payload;
      state.historyTag = action.meta.tag;
    })
    .addCase(fetchHistory.rejected, (state) => {
      setStatus(state, 'history', 'failed');
    });
}

// An answer dropped after a lock still ends what its request started.
export function marketDropped(builder: ActionReducerMapBuilder<ConvertState>): void {
  builder
    .addMatcher(isDroppedAnswerOf(fetchPairs), (state) => {
      setStatus(state, 'pairs', 'idle');
    })
    .addMatcher(isDroppedAnswerOf(requestQuote), (state, action) => {
      if (action.payload.requestId === state.latestQuoteRequestId) setStatus(state, 'quote', 'idle');
    })
    .addMatcher(isDroppedAnswerOf(fetchHistory), (state) => {
      setStatus(state, 'history', 'idle');
    });
}
