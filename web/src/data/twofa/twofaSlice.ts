import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { apiClient, failureCodes, isRefusal } from '../../api/client';
import { PATHS } from '../../api/endpoints';
import { answerMessage } from '../auth/authSlice';
import { setLoadStatus, type LoadStatus } from '../../shared/store/loadStatus';

export interface TwofaState {
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  isLoading: boolean;
  error: string | null;
  qrCodeUrl: string | null;
  qrCodeData: string | null;
  secret: string | null;
  isEnabled: boolean;
}

export const initialTwofaState: TwofaState = {
  status: 'idle',
  isLoading: false,
  error: null,
  qrCodeUrl: null,
  qrCodeData: null,
  secret: null,
  isEnabled: false,
};

export const generateQRCode = createAsyncThunk<{ barcode: string; url: string }, void, { rejectValue: string }>(
  'twofa/generateQRCode',
  async (_arg, { rejectWithValue }) => {
    try {
      const { data } = await apiClient.post<{ data?: { barcode?: unknown; url?: unknown } }>(PATHS.otpGenerateQr);
      const inner = data?.data ?? {};
      return { barcode: String(inner.barcode ?? ''), url: String(inner.url ?? '') };
    } catch (error) {
      return rejectWithValue(answerMessage(error, 'Failed to generate QR code'));
    }
  },
);

// A failed switch: `refused` only when the backend answered with its own verdict (a 4xx).
export interface TwofaSwitchFailure {
  message: string;
  refused: boolean;
  codes: string[];
}

function switchFailure(error: unknown, fallback: string): TwofaSwitchFailure {
  return { message: answerMessage(error, fallback), refused: isRefusal(error), codes: failureCodes(error) };
}

export const enableOTP = createAsyncThunk<void, { code: string }, { rejectValue: TwofaSwitchFailure }>(
  'twofa/enableOTP',
  async (body, { rejectWithValue }) => {
    try {
      await apiClient.post(PATHS.otpEnable, body);
    } catch (error) {
      return rejectWithValue(switchFailure(error, 'Failed to enable 2FA'));
    }
  },
);

export const disableOTP = createAsyncThunk<void, { code: string }, { rejectValue: TwofaSwitchFailure }>(
  'twofa/disableOTP',
  async (body, { rejectWithValue }) => {
    try {
      await apiClient.post(PATHS.otpDisable, body);
    } catch (error) {
      return rejectWithValue(switchFailure(error, 'Failed to disable 2FA'));
    }
  },
);

function secretOf(url: string): string | null {
  try {
    return new URL(url).searchParams.get('secret');
  } catch (error) {
    console.error('Error parsing QR URL:', error);
    return null;
  }
}

const twofaSlice = createSlice({
  name: 'twofa',
  initialState: initialTwofaState,
  reducers: {
    clearQRCode(state) {
      state.qrCodeUrl = null;
      state.qrCodeData = null;
      state.secret = null;
    },
  },
  extraReducers: (builder) => {
    for (const thunk of [generateQRCode, enableOTP, disableOTP]) {
      builder.addCase(thunk.pending, (state) => {
        setLoadStatus(state, 'loading');
        state.error = null;
      });
      builder.addCase(thunk.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        const payload: string | TwofaSwitchFailure | undefined = action.payload;
        state.error = (typeof payload === 'string' ? payload : payload?.message) ?? action.error.message ?? null;
      });
    }
    builder
      .addCase(generateQRCode.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        state.qrCodeData = action.payload.barcode;
        state.qrCodeUrl = action.payload.url;
        state.secret = secretOf(action.payload.url);
      })
      .addCase(enableOTP.fulfilled, (state) => {
        setLoadStatus(state, 'ready');
        state.isEnabled = true;
        state.qrCodeUrl = null;
        state.qrCodeData = null;
        state.secret = null;
      })
      .addCase(disableOTP.fulfilled, (state) => {
        setLoadStatus(state, 'ready');
        state.isEnabled = false;
      });
  },
});

export const { clearQRCode } = twofaSlice.actions;
export default twofaSlice.reducer;
