import { createAsyncThunk, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { floorTo, isDecimal, normalizeDecimal } from '../../shared/format/decimalMath';
import { isDroppedAnswerOf } from '../../shared/store/accountEpoch';
import { fetchWallets } from '../../data/wallet/walletSlice';
import { classifyWithdrawError, UNEXPECTED_ERROR, type WithdrawErrorClass } from './errors';
import type { UnresolvedSend } from './unresolved';

// Where the one send stands: none yet, on its way, answered, or failed.
export type WithdrawStatus = 'idle' | 'sending' | 'sent' | 'failed';

export interface WithdrawState {
  status: WithdrawStatus;
  // The slice's listed state, kept though no screen reads them (the screens read status):
  // isLoading follows status, true while it is 'sending'; error is the last failure's message.
  isLoading: boolean;
  error: string | null;
  // The signed-in user's sends whose outcome is not known yet, once read from storage for `uid`.
  unresolved: { uid: string | null; records: UnresolvedSend[] };
  // Earlier unresolved sends found while another send was made: told until dismissed.
  earlier: EarlierSendNotice[];
}

export interface EarlierSendNotice {
  // The earlier send's key.
  key: string;
  uid: string;
  currency: string;
  address: string;
  gross: string;
  // When it went out (ms).
  at: number;
  outcome: 'created' | 'failed';
}

export const initialWithdrawState: WithdrawState = {
  status: 'idle',
  isLoading: false,
  error: null,
  unresolved: { uid: null, records: [] },
  earlier: [],
};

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
>('withdraw/submit', async ({ withdrawData, idempotencyKey }, { rejectWithValue, dispatch, getState }) => {
  // The slice takes the result from this thunk's own actions, which a lock or sign-out meanwhile
  // drops: a late answer never writes into the store.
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
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.WITHDRAWS, form, { headers });
    return { success: true, data };
  } catch (error) {
    return rejectWithValue(classifyWithdrawError(error));
  } finally {
    // What the send moved, or may have moved, shows at once, not at the next refresh.
    if ((getState() as { auth?: { isAuthenticated?: boolean } }).auth?.isAuthenticated) void dispatch(fetchWallets());
  }
});

const withdrawSlice = createSlice({
  name: 'withdraw',
  initialState: initialWithdrawState,
  reducers: {
    // The user's records as storage holds them (written by the unresolved-send thunks only).
    unresolvedLoaded(state, action: PayloadAction<{ uid: string; records: UnresolvedSend[] }>) {
      state.unresolved = { uid: action.payload.uid, records: action.payload.records };
    },
    earlierFound(state, action: PayloadAction<EarlierSendNotice>) {
      state.earlier = [...state.earlier.filter((n) => n.key !== action.payload.key), action.payload];
    },
    earlierDismissed(state, action: PayloadAction<string>) {
      state.earlier = state.earlier.filter((n) => n.key !== action.payload);
    },
  },
  extraReducers: (builder) => {
    builder
      .addCase(submitWithdraw.pending, (state) => {
        state.status = 'sending';
        state.isLoading = true;
        state.error = null;
      })
      .addCase(submitWithdraw.fulfilled, (state) => {
        state.status = 'sent';
        state.isLoading = false;
      })
      .addCase(submitWithdraw.rejected, (state, action) => {
        const classified = action.payload ?? UNEXPECTED_ERROR;
        state.status = 'failed';
        state.isLoading = false;
        state.error = typeof classified === 'string' ? classified : classified.message;
      })
      // A send whose answer was dropped after a lock or sign-out is no longer on its way.
      .addMatcher(isDroppedAnswerOf(submitWithdraw), (state) => {
        state.isLoading = false;
        if (state.status === 'sending') state.status = 'idle';
      });
  },
});

export const withdrawActions = withdrawSlice.actions;
export default withdrawSlice.reducer;
