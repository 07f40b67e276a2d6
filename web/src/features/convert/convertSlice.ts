import { createSlice } from '@reduxjs/toolkit';

export interface ConvertState {
  mode: 'rehearsal' | 'live' | null;
  ttlS: number;
  pairs: unknown[];
  pairsLoading: boolean;
  pairsError: string | null;
  quote: unknown | null;
  quoteExpiresAtMs: number | null;
  quoteLoading: boolean;
  quoteError: string | null;
  latestQuoteRequestId: string | null;
  accepting: boolean;
  acceptError: string | null;
  lastConversion: unknown | null;
  history: unknown[];
  historyLoading: boolean;
}

export const initialConvertState: ConvertState = {
  mode: null,
  ttlS: 15,
  pairs: [],
  pairsLoading: false,
  pairsError: null,
  quote: null,
  quoteExpiresAtMs: null,
  quoteLoading: false,
  quoteError: null,
  latestQuoteRequestId: null,
  accepting: false,
  acceptError: null,
  lastConversion: null,
  history: [],
  historyLoading: false,
};

// Its thunks and reducers come with the convert screens.
const convertSlice = createSlice({ name: 'convert', initialState: initialConvertState, reducers: {} });

export default convertSlice.reducer;
