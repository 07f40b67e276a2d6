import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { safeApi, type SafeResult } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { compareDecimal, normalizeDecimal, isDecimal } from '../../shared/format/decimalMath';
import { isDroppedAnswerOf } from '../../shared/store/accountEpoch';
import { fetchWallets } from '../wallet/walletSlice';
import { endPendingAccept, keepPendingAccept, loadPendingAcceptOf, type PendingAccept } from './pendingAccept';
import type { LoadStatus } from '../../shared/store/loadStatus';

export type ConvertMode = 'rehearsal' | 'live';

export interface ConvertPair {
  from: string;
  to: string;
  enabled: boolean;
  precision_in?: number;
  precision_out?: number;
  min_usd?: string | number;
  fee_bps?: number;
  [key: string]: unknown;
}

export interface ConvertQuote {
  quote_id: string;
  from: string;
  to: string;
  amount_in: string;
  amount_out: string;
  price: string;
  ttl_s?: number;
  mode?: ConvertMode | null;
  [key: string]: unknown;
}

// A row of the conversion history, as the backend sends it (the activity feed reads these).
export interface Conversion {
  quote_id?: string;
  conversion_id?: string;
  from?: string;
  to?: string;
  amount_in?: string;
  amount_out?: string;
  state?: string;
  created_at?: number | string;
  usd?: unknown;
  transfer_key?: unknown;
  error?: unknown;
  [key: string]: unknown;
}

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

export interface ConvertError {
  code: string;
  status: number | null;
  message: string;
}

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

// An accept without an answer (no status, or a 5xx without a code of its own) may have been booked.
export const OUTCOME_UNKNOWN = 'outcome_unknown';

function acceptFailure(failure: ConvertFailure): ConvertError {
  const error = classifyConvertError(failure);
  const own = (failure.errors ?? []).some((e) => String(e).startsWith('convert.'));
  const lost = error.status === null || (error.status >= 500 && !own);
  return lost ? { ...error, code: OUTCOME_UNKNOWN } : error;
}

// After an accept whose outcome is unknown, or a quote answered as already used, the booked
// conversion is looked for in the history before anything else may be accepted.
// An uncertain ledger is such an outcome too.
export function needsHistoryCheck(error: Pick<ConvertError, 'code'> | null | undefined): boolean {
  return error?.code === OUTCOME_UNKNOWN || error?.code === 'quote_used' || error?.code === 'ledger_ambiguous';
}

// The history may lag behind an accept: only a history asked for this long after the accept that
// still lists no conversion of the quote shows that nothing was booked.
export const HISTORY_COVERS_MS = 30_000;

// The history's row of a quote: booked (done or pending), failed, or not there.
export function findConversionOf(history: readonly Conversion[], quoteId: string): Conversion | null {
  return history.find((c) => c.quote_id === quoteId) ?? null;
}

const GENERIC: ConvertError = { code: 'generic', status: null, message: '' };
// Its record could not be written on this computer: nothing went out.
const NOT_RECORDED: ConvertError = { code: 'not_recorded', status: null, message: '' };

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

type QuoteTerms = Pick<ConvertQuote, 'from' | 'to' | 'amount_in' | 'amount_out'>;

const sameCoin = (a: unknown, b: string) => typeof a === 'string' && a.toLowerCase() === b.toLowerCase();
const sameAmount = (a: unknown, b: string) => typeof a === 'string' && isDecimal(a) && isDecimal(b) && compareDecimal(a, b) === 0;

// An accept's answer is the booking only when it is this quote's conversion: its quote id, a
// conversion id of its own, and the quote's coins and amounts. Any other body of a success (an
// error list, another quote's row) proves nothing about what was booked.
export function isConversionOf(value: unknown, quoteId: string, quote: QuoteTerms | null): value is Conversion {
  if (!isObject(value) || value.quote_id !== quoteId) return false;
  const id = value.conversion_id;
  if (!(typeof id === 'string' && id.trim() !== '') && !(typeof id === 'number' && Number.isFinite(id))) return false;
  if (!quote) return true;
  return (
    sameCoin(value.from, quote.from) &&
    sameCoin(value.to, quote.to) &&
    sameAmount(value.amount_in, quote.amount_in) &&
    sameAmount(value.amount_out, quote.amount_out)
  );
}

export const historyCovers = (acceptedAt: number, askedAt: number | null) => askedAt !== null && askedAt >= acceptedAt + HISTORY_COVERS_MS;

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

interface ConvertRoot {
  convert: ConvertState;
  auth: { isAuthenticated?: boolean; user?: { uid?: string } | null };
}

const uidOf = (state: ConvertRoot) => state.auth.user?.uid || null;

// Reads the signed-in user's stored accept whose outcome is unknown; the slice holds it from then
// on (once per user).
export const loadPendingAccept = createAsyncThunk<{ uid: string; record: PendingAccept | null }, void, { state: ConvertRoot }>(
  'convert/loadPendingAccept',
  async (_arg, { getState }) => {
    const uid = uidOf(getState())!;
    return { uid, record: await loadPendingAcceptOf(uid) };
  },
  { condition: (_arg, { getState }) => uidOf(getState()) !== null && getState().convert.acceptCheckUid !== uidOf(getState()) },
);

export const acceptQuote = createAsyncThunk<Conversion, string, { rejectValue: ConvertError; state: ConvertRoot; pendingMeta: { startedAt: number } }>(
  'convert/accept',
  async (quoteId, { rejectWithValue, getState }) => {
    // Kept for its user before it goes out, whatever becomes of this page or session meanwhile.
    const uid = uidOf(getState());
    const started = getState().convert.acceptingQuote;
    // A record that cannot be written stops the accept: nothing would find it again after a reload.
    if (uid && started) {
      try {
        await keepPendingAccept(uid, { quoteId, quote: started.quote as PendingAccept['quote'], acceptedAt: started.acceptedAt });
      } catch {
        return rejectWithValue(NOT_RECORDED);
      }
    }
    // Locked, signed out or another user meanwhile: it does not go out under that session.
    if (uid && (uidOf(getState()) !== uid || !getState().auth.isAuthenticated)) {
      await endPendingAccept(uid, quoteId);
      return rejectWithValue(GENERIC);
    }
    // The quote id is the idempotency key: a repeated accept of one quote books once.
    const result = await safeApi.post<unknown>(API_ENDPOINTS.CONVERT_ACCEPT, { quote_id: quoteId }, { headers: { 'Idempotency-Key': quoteId } });
    const conversion = result.success && isConversionOf(result.data, quoteId, started?.quote ?? null) ? result.data : null;
    const error = result.success ? { ...GENERIC, code: OUTCOME_UNKNOWN } : acceptFailure(result);
    // A conversion, or an answer that booked nothing, ends it; a maybe-booked one waits for the history.
    if (uid && (conversion || !needsHistoryCheck(error))) await endPendingAccept(uid, quoteId);
    return conversion ?? rejectWithValue(error);
  },
  {
    // One accept at a time, none before the user's stored one was read, and none while an earlier
    // one's outcome is being looked for: checked when dispatched, so a second click before the
    // screen re-renders sends nothing.
    condition: (_quoteId, { getState }) => {
      const { convert } = getState();
      const uid = uidOf(getState());
      return !convert.accepting && convert.acceptCheck === null && (uid === null || convert.acceptCheckUid === uid);
    },
    getPendingMeta: () => ({ startedAt: Date.now() }),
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

// Re-checks of the history after an accept whose outcome is unknown: at once, then 1.5 s and 5 s.
export const ACCEPT_CHECK_DELAYS_MS: readonly number[] = [0, 1_500, 3_500];

export interface AcceptCheckArgs {
  quoteId: string;
  // A check the user asked for from the uncertain state: one look, and a clean history clears it.
  fresh?: boolean;
}

export interface AcceptCheckResult {
  // The booked conversion, when the history shows it.
  conversion: Conversion | null;
  // The history shows the conversion failed: nothing was booked.
  failed: boolean;
  // At least one history request answered.
  checked: boolean;
  // When the latest answered history request was sent (ms), or null.
  askedAt: number | null;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const checkAcceptedQuote = createAsyncThunk<AcceptCheckResult, AcceptCheckArgs, { state: ConvertRoot }>(
  'convert/checkAccepted',
  async ({ quoteId, fresh = false }, { dispatch, getState }) => {
    const uid = uidOf(getState());
    const held = getState().convert.acceptCheck;
    const look = async (): Promise<AcceptCheckResult> => {
      void dispatch(fetchWallets());
      let checked = false;
      let askedAt: number | null = null;
      for (const delay of fresh ? [0] : ACCEPT_CHECK_DELAYS_MS) {
        if (delay > 0) await wait(delay);
        const asked = Date.now();
        const action = await dispatch(fetchHistory());
        if (!fetchHistory.fulfilled.match(action)) continue;
        checked = true;
        askedAt = asked;
        const row = findConversionOf(action.payload, quoteId);
        if (row?.state === 'failed') return { conversion: null, failed: true, checked, askedAt };
        if (row) return { conversion: row, failed: false, checked, askedAt };
      }
      return { conversion: null, failed: false, checked, askedAt };
    };
    const result = await look();
    // The evidence that ends the check on the screen ends its user's stored record too.
    const settled = result.conversion !== null || result.failed || (held?.quoteId === quoteId && historyCovers(held.acceptedAt, result.askedAt));
    if (uid && settled) await endPendingAccept(uid, quoteId);
    return result;
  },
);

// The result of an accept whose answer was lost, as the history tells it. `acceptedAt`: when the
// accept was sent (ms); the history covers it from `acceptedAt` + HISTORY_COVERS_MS on.
export type AcceptCheck =
  | { phase: 'checking' | 'uncertain'; quoteId: string; quote: ConvertQuote | null; acceptedAt: number }
  | { phase: 'found'; quoteId: string; quote: ConvertQuote | null; acceptedAt: number; conversion: Conversion };

export interface ConvertState {
  mode: ConvertMode | null;
  ttlS: number;
  pairs: ConvertPair[];
  pairsStatus: LoadStatus;
  pairsLoading: boolean;
  pairsError: ConvertError | null;
  quote: ConvertQuote | null;
  quoteExpiresAtMs: number | null;
  quoteStatus: LoadStatus;
  quoteLoading: boolean;
  quoteError: ConvertError | null;
  latestQuoteRequestId: string | null;
  accepting: boolean;
  acceptError: ConvertError | null;
  // The quote being accepted, kept until its outcome is known.
  acceptingQuote: { quoteId: string; quote: ConvertQuote | null; acceptedAt: number } | null;
  acceptCheck: AcceptCheck | null;
  // The user whose stored accept of unknown outcome was read into `acceptCheck`, or null before.
  acceptCheckUid: string | null;
  lastConversion: Conversion | null;
  history: Conversion[];
  // The tag of the answer `history` was read from (null once the list was changed here).
  historyTag: string | null;
  historyStatus: LoadStatus;
  historyLoading: boolean;
}

export const initialConvertState: ConvertState = {
  mode: null,
  ttlS: 15,
  pairs: [],
  pairsStatus: 'idle',
  pairsLoading: false,
  pairsError: null,
  quote: null,
  quoteExpiresAtMs: null,
  quoteStatus: 'idle',
  quoteLoading: false,
  quoteError: null,
  latestQuoteRequestId: null,
  accepting: false,
  acceptError: null,
  acceptingQuote: null,
  acceptCheck: null,
  acceptCheckUid: null,
  lastConversion: null,
  history: [],
  historyTag: null,
  historyStatus: 'idle',
  historyLoading: false,
};

// Where the pairs, the quote and the history each stand; each *Loading flag follows its status.
function setStatus(state: ConvertState, what: 'pairs' | 'quote' | 'history', status: LoadStatus): void {
  state[`${what}Status`] = status;
  state[`${what}Loading`] = status === 'loading';
}

// The start of a reload of the pairs or the history: what is held stays ready (as startLoad).
function startReload(state: ConvertState, what: 'pairs' | 'history'): void {
  if (state[`${what}Status`] !== 'ready') setStatus(state, what, 'loading');
}

function samePairs(a: readonly ConvertPair[], b: readonly ConvertPair[]): boolean {
  return a.length === b.length && a.every((p, i) => JSON.stringify(p) === JSON.stringify(b[i]));
}

// A booked conversion: it ends the quote and leads the history.
function booked(state: ConvertState, conversion: Conversion) {
  state.lastConversion = conversion;
  state.quote = null;
  state.quoteExpiresAtMs = null;
  const rest = conversion.quote_id === undefined ? state.history : state.history.filter((c) => c.quote_id !== conversion.quote_id);
  state.history = [conversion, ...rest];
  state.historyTag = null;
}

// Whether convert is available: the backend named a mode (rehearsal or live). The sidebar, the
// shortcuts, Home, the notifications and the convert screen all ask here.
export function selectConvertAvailable(state: { convert: { mode: ConvertMode | null } }): boolean {
  return state.convert.mode === 'rehearsal' || state.convert.mode === 'live';
}

const convertSlice = createSlice({
  name: 'convert',
  initialState: initialConvertState,
  reducers: {
    // Also forgets the running request, so its late answer cannot bring the quote back.
    clearQuote(state) {
      state.quote = null;
      state.quoteExpiresAtMs = null;
      state.quoteError = null;
      setStatus(state, 'quote', 'idle');
      state.latestQuoteRequestId = null;
    },
    // The screen has shown the conversion the history check found.
    acceptCheckShown(state) {
      if (state.acceptCheck?.phase === 'found') state.acceptCheck = null;
    },
  },
  extraReducers: (builder) => {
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
      .addCase(acceptQuote.pending, (state, action) => {
        state.accepting = true;
        state.acceptError = null;
        state.acceptingQuote = {
          quoteId: action.meta.arg,
          quote: state.quote?.quote_id === action.meta.arg ? state.quote : null,
          acceptedAt: action.meta.startedAt,
        };
      })
      .addCase(acceptQuote.fulfilled, (state, { payload }) => {
        state.accepting = false;
        state.acceptingQuote = null;
        booked(state, payload);
      })
      .addCase(acceptQuote.rejected, (state, action) => {
        state.accepting = false;
        const error = action.payload ?? GENERIC;
        state.acceptError = error;
        if (needsHistoryCheck(error)) {
          state.acceptCheck = {
            phase: 'checking',
            quoteId: action.meta.arg,
            quote: state.acceptingQuote?.quote ?? null,
            acceptedAt: state.acceptingQuote?.acceptedAt ?? Date.now(),
          };
        }
        state.acceptingQuote = null;
      })
      .addCase(loadPendingAccept.fulfilled, (state, { payload }) => {
        if (state.acceptCheckUid === payload.uid) return;
        state.acceptCheckUid = payload.uid;
        const record = payload.record;
        // Found after a reload or a new sign-in: uncertain until the history tells.
        if (record && !state.acceptCheck && !state.accepting) {
          state.acceptCheck = { phase: 'uncertain', quoteId: record.quoteId, quote: record.quote as ConvertQuote | null, acceptedAt: record.acceptedAt };
        }
      })
      .addCase(checkAcceptedQuote.pending, (state, action) => {
        if (state.acceptCheck?.quoteId === action.meta.arg.quoteId) state.acceptCheck.phase = 'checking';
      })
      .addCase(checkAcceptedQuote.fulfilled, (state, action) => {
        const check = state.acceptCheck;
        if (!check || check.quoteId !== action.meta.arg.quoteId) return;
        const { conversion, failed, askedAt } = action.payload;
        const base = { quoteId: check.quoteId, quote: check.quote, acceptedAt: check.acceptedAt };
        if (conversion) {
          booked(state, conversion);
          state.acceptCheck = { phase: 'found', ...base, conversion };
        } else if (failed || historyCovers(check.acceptedAt, askedAt)) {
          // Failed, or a history asked for long enough after the accept lists none: nothing was booked.
          state.acceptCheck = null;
        } else {
          // A history that may not show the accept yet proves nothing.
          state.acceptCheck = { phase: 'uncertain', ...base };
        }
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
      })
      // An answer dropped after a lock still ends what its request started; an accept or a check
      // whose answer never arrived leaves the outcome uncertain.
      .addMatcher(isDroppedAnswerOf(fetchPairs), (state) => {
        setStatus(state, 'pairs', 'idle');
      })
      .addMatcher(isDroppedAnswerOf(requestQuote), (state, action) => {
        if (action.payload.requestId === state.latestQuoteRequestId) setStatus(state, 'quote', 'idle');
      })
      .addMatcher(isDroppedAnswerOf(fetchHistory), (state) => {
        setStatus(state, 'history', 'idle');
      })
      .addMatcher(isDroppedAnswerOf(acceptQuote), (state) => {
        state.accepting = false;
        const accepting = state.acceptingQuote;
        state.acceptingQuote = null;
        if (accepting) state.acceptCheck = { phase: 'uncertain', ...accepting };
      })
      .addMatcher(isDroppedAnswerOf(checkAcceptedQuote), (state) => {
        if (state.acceptCheck?.phase === 'checking') state.acceptCheck.phase = 'uncertain';
      });
  },
});

export const { clearQuote, acceptCheckShown } = convertSlice.actions;
export default convertSlice.reducer;
