import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface TradeState {
  fromCurrency: string;
  toCurrency: string;
  amount: string;
  isLoading: boolean;
  error: string | null;
}

export const initialTradeState: TradeState = { fromCurrency: 'usdt', toCurrency: 'trx', amount: '100', isLoading: false, error: null };

const tradeSlice = createSlice({
  name: 'trade',
  initialState: initialTradeState,
  reducers: {
    setFromCurrency(state, action: PayloadAction<string>) {
      state.fromCurrency = action.payload;
      state.error = null;
    },
    setToCurrency(state, action: PayloadAction<string>) {
      state.toCurrency = action.payload;
      state.error = null;
    },
    setAmount(state, action: PayloadAction<string>) {
      state.amount = action.payload;
      state.error = null;
    },
    swapCurrencies(state) {
      [state.fromCurrency, state.toCurrency] = [state.toCurrency, state.fromCurrency];
      state.error = null;
    },
  },
});

export const { setFromCurrency, setToCurrency, setAmount, swapCurrencies } = tradeSlice.actions;
export default tradeSlice.reducer;
