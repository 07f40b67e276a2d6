import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { apiClient, ApiRequestError, failureCodes, isRefusal } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { setLoadStatus, type LoadStatus } from '../../shared/store/loadStatus';

export interface Device {
  device_uid: string;
  [key: string]: unknown;
}

export interface DeviceSession {
  session_key: string;
  device_uid?: string;
  current?: boolean;
  [key: string]: unknown;
}

export interface DevicesState {
  items: Device[];
  sessions: DeviceSession[];
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  isLoading: boolean;
  error: string | null;
}

export const initialDevicesState: DevicesState = { items: [], sessions: [], status: 'idle', isLoading: false, error: null };

function errorText(error: unknown, fallback: string): string {
  const data = error instanceof ApiRequestError ? (error.response?.data as { errors?: unknown; message?: unknown } | undefined) : undefined;
  const first = Array.isArray(data?.errors) && typeof data!.errors[0] === 'string' ? (data!.errors[0] as string) : '';
  const message = typeof data?.message === 'string' ? data.message : '';
  return first || message || (error instanceof Error ? error.message : '') || fallback;
}

export const fetchDevices = createAsyncThunk<Device[], void, { rejectValue: string }>('devices/fetchDevices', async (_a, { rejectWithValue }) => {
  try {
    return (await apiClient.get<Device[]>(API_ENDPOINTS.DEVICES)).data;
  } catch (error) {
    return rejectWithValue(errorText(error, 'Failed to load devices'));
  }
});

// A failed removal: `refused` only with the backend's own verdict; `gone` when that verdict is
// that the device is not there (any more).
export interface RevokeFailure {
  message: string;
  refused: boolean;
  gone: boolean;
}

export const revokeDevice = createAsyncThunk<string, string, { rejectValue: RevokeFailure }>('devices/revokeDevice', async (uid, { rejectWithValue }) => {
  try {
    await apiClient.delete(`${API_ENDPOINTS.DEVICES}/${uid}`);
    return uid;
  } catch (error) {
    return rejectWithValue({
      message: errorText(error, 'Failed to revoke device'),
      refused: isRefusal(error),
      gone: failureCodes(error).includes('resource.device.not_found'),
    });
  }
});

export const fetchDeviceSessions = createAsyncThunk<DeviceSession[], void, { rejectValue: string }>(
  'devices/fetchDeviceSessions',
  async (_a, { rejectWithValue }) => {
    try {
      return (await apiClient.get<DeviceSession[]>(API_ENDPOINTS.DEVICE_SESSIONS)).data;
    } catch (error) {
      return rejectWithValue(errorText(error, 'Failed to load sessions'));
    }
  },
);

export const revokeSession = createAsyncThunk<string, string, { rejectValue: string }>(
  'devices/revokeSession',
  async (key, { rejectWithValue }) => {
    try {
      await apiClient.delete(`${API_ENDPOINTS.DEVICE_SESSIONS}/${key}`);
      return key;
    } catch (error) {
      return rejectWithValue(errorText(error, 'Failed to destroy session'));
    }
  },
);

const devicesSlice = createSlice({
  name: 'devices',
  initialState: initialDevicesState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchDevices.pending, (state) => {
        setLoadStatus(state, 'loading');
      })
      .addCase(fetchDevices.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        state.items = Array.isArray(action.payload) ? action.payload : [];
      })
      .addCase(fetchDevices.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to load devices';
      })
      .addCase(fetchDeviceSessions.pending, (state) => {
        setLoadStatus(state, 'loading');
      })
      .addCase(fetchDeviceSessions.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        state.sessions = Array.isArray(action.payload) ? action.payload : [];
      })
      .addCase(fetchDeviceSessions.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to load sessions';
      })
      .addCase(revokeDevice.fulfilled, (state, action) => {
        state.items = state.items.filter((d) => d.device_uid !== action.payload);
        state.sessions = state.sessions.filter((s) => s.device_uid !== action.payload);
      })
      .addCase(revokeDevice.rejected, (state, action) => {
        state.error = action.payload?.message ?? 'Failed to revoke device';
      })
      .addCase(revokeSession.fulfilled, (state, action) => {
        state.sessions = state.sessions.filter((s) => s.session_key !== action.payload);
      })
      .addCase(revokeSession.rejected, (state, action) => {
        state.error = action.payload ?? 'Failed to destroy session';
      });
  },
});

export default devicesSlice.reducer;
