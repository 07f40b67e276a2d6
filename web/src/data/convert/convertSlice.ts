// The convert slice: the market data (convertMarket.ts) and the accept with its recovery
// (convertAccept.ts) in one state (convertState.ts).
import { createSlice } from '@reduxjs/toolkit';
import { marketCases, marketDropped } from './convertMarket';
import { acceptCases, acceptDropped } from './convertAccept';
export {
  initialConvertState,
  type AcceptCheck,
  type Conversion,
  type ConvertError,
  type ConvertMode,
  type ConvertPair,
  type ConvertQuote,
  type ConvertState,
} from './convertState';
import { initialConvertState, setStatus, type ConvertMode } from './convertState';

export {
  CONVERT_ERROR_CODES,
  classifyConvertError,
  convertErrorKey,
  fetchHistory,
  fetchPairs,
  isQuoteStale,
  quoteLifetimeS,
  requestQuote,
  type ConvertFailure,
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
  type AcceptCheckArgs,
  type AcceptCheckResult,
} from './convertAccept';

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
