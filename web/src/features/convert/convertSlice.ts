import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';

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

// The account's conversions, newest first as the backend keeps them.
export const fetchHistory = createAsyncThunk<unknown[], void, { rejectValue: string }>('convert/fetchHistory', async (_arg, { rejectWithValue }) => {
  const result = await safeApi.get<{ conversions?: unknown }>(API_ENDPOINTS.CONVERT_HISTORY);
  if (!result.success) return rejectWithValue(result.message || 'Failed to fetch conversions');
  const list = result.data?.conversions;
  if (!Array.isArray(list)) return rejectWithValue('Failed to fetch conversions');
  return list;
});

// The pair, quote and accept thunks come with the convert screens.
const convertSlice = createSlice({
  name: 'convert',
  initialState: initialConvertState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchHistory.pending, (state) => {
        state.historyLoading = true;
      })
      .addCase(fetchHistory.fulfilled, (state, action) => {
        state.historyLoading = false;
        state.history = action.payload;
      })
      .addCase(fetchHistory.rejected, (state) => {
        state.historyLoading = false;
      });
  },
});

export default convertSlice.reducer;
