// The convert slice: the market data (convertMarket.ts) and the accept with its recovery
// (convertAccept.ts) in one state.
import { createSlice } from '@reduxjs/toolkit';
import type { LoadStatus } from '../../shared/store/loadStatus';
import { marketCases, marketDropped, setStatus, type Conversion, type ConvertError, type ConvertMode, type ConvertPair, type ConvertQuote } from './convertMarket';
import { acceptCases, acceptDropped, type AcceptCheck } from './convertAccept';

export {
  CONVERT_ERROR_CODES,
  classifyConvertError,
  convertErrorKey,
  fetchHistory,
  fetchPairs,
  isQuoteStale,
  quoteLifetimeS,
  requestQuote,
  type Conversion,
  type ConvertError,
  type ConvertFailure,
  type ConvertMode,
  type ConvertPair,
  type ConvertQuote,
  type PairsAnswer,
  type QuoteRequest,
} from './convertMarket';
export {
  ACCEPT_CHECK_DELAYS_MS,
  acceptQuote,
  checkAcceptedQuote,
  findConversionOf,
  HISTORY_COVERS_MS,
  historyCovers,
  isConversionOf,
  loadPendingAccept,
  needsHistoryCheck,
  OUTCOME_UNKNOWN,
  type AcceptCheck,
  type AcceptCheckArgs,
  type AcceptCheckResult,
} from './convertAccept';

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
    // Every case before any matcher, as the builder requires.
    marketCases(builder);
    acceptCases(builder);
    marketDropped(builder);
    acceptDropped(builder);
  },
});

export const { clearQuote, acceptCheckShown } = convertSlice.actions;
export default convertSlice.reducer;
