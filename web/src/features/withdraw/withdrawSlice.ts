import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export type WithdrawEntry = Record<string, unknown>;

export interface WithdrawState {
  isLoading: boolean;
  error: string | null;
  withdrawHistory: WithdrawEntry[];
  lastWithdraw: WithdrawEntry | null;
}

export const initialWithdrawState: WithdrawState = { isLoading: false, error: null, withdrawHistory: [], lastWithdraw: null };

const withdrawSlice = createSlice({
  name: 'withdraw',
  initialState: initialWithdrawState,
  reducers: {
    setLoading(state, action: PayloadAction<boolean>) {
      state.isLoading = action.payload;
    },
    setError(state, action: PayloadAction<string | null>) {
      state.error = action.payload;
    },
    setLastWithdraw(state, action: PayloadAction<WithdrawEntry | null>) {
      state.lastWithdraw = action.payload;
    },
    addToHistory(state, action: PayloadAction<WithdrawEntry>) {
      state.withdrawHistory = [action.payload, ...state.withdrawHistory];
    },
  },
});

export const withdrawActions = withdrawSlice.actions;
export default withdrawSlice.reducer;
