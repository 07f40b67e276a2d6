// The accept of a quote and its recovery: an accept whose outcome is unknown is kept for its user
// and looked for in the history until the evidence settles it.
import { createAsyncThunk, type ActionReducerMapBuilder } from '@reduxjs/toolkit';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { compareDecimal, isDecimal } from '../../shared/format/decimalMath';
import { isDroppedAnswerOf } from '../../shared/store/accountEpoch';
import { OUTCOME_LOOK_PAUSES_MS } from '../../shared/accountRecords';
import { sessionHolds, sessionMarkOf } from '../../shared/store/sessionMark';
import { fetchWallets } from '../wallet/walletSlice';
import { endPendingAccept, keepPendingAccept, loadPendingAcceptOf, type PendingAccept } from './pendingAccept';
import { classifyConvertError, fetchHistory, GENERIC, isObject, type ConvertFailure } from './convertMarket';
import type { Conversion, ConvertError, ConvertQuote, ConvertState } from './convertState';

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

// Done is the one state that settles a conversion as booked, failed the one that settles it as
// nothing booked; any other (pending, or one this page does not know) is a doubt like a lost
// answer: the form stays held and the history is asked again until it is settled.
export const isConversionDone = (c: Conversion) => c.state === 'done';
export const isConversionFailed = (c: Conversion) => c.state === 'failed';

// Its record could not be written on this computer: nothing went out.
const NOT_RECORDED: ConvertError = { code: 'not_recorded', status: null, message: '' };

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

interface ConvertRoot {
  convert: ConvertState;
  auth: { isAuthenticated?: boolean; user?: { uid?: string } | null; sessionEpoch?: number };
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
    const session = sessionMarkOf(getState());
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
    // Locked (even if unlocked again), signed out or another user meanwhile: it does not go out
    // under that session; the send's check.
    if (uid && !sessionHolds(getState(), session)) {
      await endPendingAccept(uid, quoteId);
      return rejectWithValue(GENERIC);
    }
    // The quote id is the idempotency key: a repeated accept of one quote books once.
    const result = await safeApi.post<unknown>(API_ENDPOINTS.CONVERT_ACCEPT, { quote_id: quoteId }, { headers: { 'Idempotency-Key': quoteId } });
    const answered = result.success && isConversionOf(result.data, quoteId, started?.quote ?? null) ? result.data : null;
    // Only a done conversion is booked; a failed one booked nothing; any other state of it is not
    // settled yet, as doubtful as no answer at all.
    const conversion = answered && isConversionDone(answered) ? answered : null;
    const error = answered && isConversionFailed(answered) ? GENERIC : result.success ? { ...GENERIC, code: OUTCOME_UNKNOWN } : acceptFailure(result);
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

// Re-checks of the history after an accept whose outcome is unknown: at once, then 1.5 s and 5 s.
export const ACCEPT_CHECK_DELAYS_MS: readonly number[] = [0, ...OUTCOME_LOOK_PAUSES_MS];

export interface AcceptCheckArgs {
  quoteId: string;
  // A check the user asked for from the uncertain state: one look, and a clean history clears it.
  fresh?: boolean;
}

export interface AcceptCheckResult {
  // The booked conversion, when the history shows it done.
  conversion: Conversion | null;
  // The history lists it in a state that is not final: not settled either way.
  unsettled: boolean;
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
      let unsettled = false;
      for (const delay of fresh ? [0] : ACCEPT_CHECK_DELAYS_MS) {
        if (delay > 0) await wait(delay);
        const asked = Date.now();
        const action = await dispatch(fetchHistory());
        if (!fetchHistory.fulfilled.match(action)) continue;
        checked = true;
        askedAt = asked;
        const row = findConversionOf(action.payload, quoteId);
        if (row && isConversionFailed(row)) return { conversion: null, unsettled: false, failed: true, checked, askedAt };
        if (row && isConversionDone(row)) return { conversion: row, unsettled: false, failed: false, checked, askedAt };
        unsettled = row !== null;
      }
      return { conversion: null, unsettled, failed: false, checked, askedAt };
    };
    const result = await look();
    // The evidence that ends the check on the screen ends its user's stored record too.
    const settled =
      result.conversion !== null || result.failed || (!result.unsettled && held?.quoteId === quoteId && historyCovers(held.acceptedAt, result.askedAt));
    if (uid && settled) await endPendingAccept(uid, quoteId);
    return result;
  },
);

// A booked conversion: it ends the quote and leads the history.
function booked(state: ConvertState, conversion: Conversion) {
  state.lastConversion = conversion;
  state.quote = null;
  state.quoteExpiresAtMs = null;
  const rest = conversion.quote_id === undefined ? state.history : state.history.filter((c) => c.quote_id !== conversion.quote_id);
  state.history = [conversion, ...rest];
  state.historyTag = null;
}

export function acceptCases(builder: ActionReducerMapBuilder<ConvertState>): void {
  builder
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
      const { conversion, failed, askedAt, unsettled } = action.payload;
      const base = { quoteId: check.quoteId, quote: check.quote, acceptedAt: check.acceptedAt };
      if (conversion) {
        booked(state, conversion);
        state.acceptCheck = { phase: 'found', ...base, conversion };
      } else if (failed || (!unsettled && historyCovers(check.acceptedAt, askedAt))) {
        // Failed, or a history asked for long enough after the accept lists none: nothing was booked.
        state.acceptCheck = null;
      } else {
        // A history that may not show the accept yet proves nothing.
        state.acceptCheck = { phase: 'uncertain', ...base };
      }
    });
}

// An accept or a check whose answer never arrived (dropped after a lock) leaves the outcome uncertain.
export function acceptDropped(builder: ActionReducerMapBuilder<ConvertState>): void {
  builder
    .addMatcher(isDroppedAnswerOf(acceptQuote), (state) => {
      state.accepting = false;
      const accepting = state.acceptingQuote;
      state.acceptingQuote = null;
      if (accepting) state.acceptCheck = { phase: 'uncertain', ...accepting };
    })
    .addMatcher(isDroppedAnswerOf(checkAcceptedQuote), (state) => {
      if (state.acceptCheck?.phase === 'checking') state.acceptCheck.phase = 'uncertain';
    });
}
