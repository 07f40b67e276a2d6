import { createAsyncThunk, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { apiClient } from '../../api/client';
import { floorTo, isDecimal, normalizeDecimal } from '../../shared/format/decimalMath';
import { classifyWithdrawError, type WithdrawErrorClass } from './errors';

export type WithdrawEntry = Record<string, unknown>;

// Where the one send stands: none yet, on its way, answered, or failed.
export type WithdrawStatus = 'idle' | 'sending' | 'sent' | 'failed';

export interface WithdrawState {
  status: WithdrawStatus;
  // Follows status: true while it is 'sending'.
  isLoading: boolean;
  error: string | null;
  withdrawHistory: WithdrawEntry[];
  lastWithdraw: WithdrawEntry | null;
}

export const initialWithdrawState: WithdrawState = { status: 'idle', isLoading: false, error: null, withdrawHistory: [], lastWithdraw: null };

const WITHDRAW_PATH = '/peatio/account/withdraws';

// An amount as a plain decimal: exponent notation written out (at most 18 fraction digits).
export function plainAmount(value: string | number): string {
  const textValue = String(value).trim();
  if (/e/i.test(textValue) && isDecimal(textValue)) return normalizeDecimal(floorTo(textValue, 18));
  if (isDecimal(textValue)) return normalizeDecimal(textValue);
  return textValue;
}

export interface WithdrawData {
  otp: string;
  beneficiary_id: number | string;
  currency: string;
  amount: string | number;
  note?: string;
}

export interface SubmitResult {
  success: true;
  data: unknown;
}

export const submitWithdraw = createAsyncThunk<
  SubmitResult,
  { withdrawData: WithdrawData; idempotencyKey?: string },
  { rejectValue: WithdrawErrorClass }
>('withdraw/submit', async ({ withdrawData, idempotencyKey }, { dispatch, rejectWithValue }) => {
  dispatch(withdrawActions.setLoading(true));
  dispatch(withdrawActions.setError(null));
  try {
    const form: Record<string, string> = {
      otp: withdrawData.otp,
      beneficiary_id: String(withdrawData.beneficiary_id),
      currency: withdrawData.currency,
      amount: plainAmount(withdrawData.amount),
    };
    if (withdrawData.note) form.note = withdrawData.note;
    const headers: Record<string, string> = { 'Content-Type': 'multipart/form-data' };
    if (idempotencyKey) headers['Idempotency-Key'] = idempotencyKey;
    const { data } = await apiClient.post<unknown>(WITHDRAW_PATH, form, { headers });
    const entry = typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as WithdrawEntry) : null;
    if (entry) {
      dispatch(withdrawActions.setLastWithdraw(entry));
      dispatch(withdrawActions.addToHistory(entry));
    }
    return { success: true, data };
  } catch (error) {
    const classified = classifyWithdrawError(error);
    dispatch(withdrawActions.setError(typeof classified === 'string' ? classified : classified.message));
    return rejectWithValue(classified);
  } finally {
    dispatch(withdrawActions.setLoading(false));
  }
});

const withdrawSlice = createSlice({
  name: 'withdraw',
  initialState: initialWithdrawState,
  reducers: {
    // The send's thunk sets its error before it ends the send.
    setLoading(state, action: PayloadAction<boolean>) {
      state.status = action.payload ? 'sending' : state.error ? 'failed' : 'sent';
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
