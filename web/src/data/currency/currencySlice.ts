import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { loadCurrencyRecords } from '../wallet/currencyList';
import { normalizeCurrency, type NormalizedCurrency } from '../wallet/records';
import { setLoadStatus, startLoad, type LoadStatus } from '../../shared/store/loadStatus';

export interface CurrencyState {
  currencies: NormalizedCurrency[];
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  loading: boolean;
  error: string | null;
}

export const initialCurrencyState: CurrencyState = { currencies: [], status: 'idle', loading: false, error: null };

export const fetchCurrencies = createAsyncThunk<NormalizedCurrency[], void, { rejectValue: string }>(
  'currency/fetchCurrencies',
  async (_arg, { rejectWithValue }) => {
    try {
      return (await loadCurrencyRecords())
        .map(normalizeCurrency)
        .sort((a, b) => a.position - b.position);
    } catch (error) {
      return rejectWithValue((error instanceof Error && error.message) || 'Failed to fetch currency data');
    }
  },
);

const currencySlice = createSlice({
  name: 'currency',
  initialState: initialCurrencyState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchCurrencies.pending, (state) => {
        startLoad(state, { refresh: true });
        state.error = null;
      })
      .addCase(fetchCurrencies.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        // A refresh that brings the same list keeps the one held, so nothing built on it rebuilds.
        if (!sameData(before(state.currencies), action.payload)) state.currencies = action.payload;
      })
      .addCase(fetchCurrencies.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to fetch currency data';
      });
  },
});

export default currencySlice.reducer;
