import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { appStorage, STORAGE_KEYS } from '../../shared/storage';
import { setLoadStatus, type LoadStatus } from '../../shared/store/loadStatus';

export interface ConfigState {
  config: unknown;
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  loading: boolean;
  error: string | null;
  lastFetched: number | null;
}

export const initialConfigState: ConfigState = { config: null, status: 'idle', loading: false, error: null, lastFetched: null };

export const fetchPublicConfig = createAsyncThunk<unknown, void, { rejectValue: string }>(
  'config/fetchPublicConfig',
  async (_arg, { rejectWithValue }) => {
    const result = await safeApi.get(API_ENDPOINTS.PUBLIC_CONFIG);
    if (!result.success) return rejectWithValue(result.message || 'Failed to fetch configuration');
    if (result.data === null || result.data === undefined || result.data === '') {
      return rejectWithValue('Failed to fetch configuration');
    }
    await appStorage.setItem(STORAGE_KEYS.publicConfigCache, JSON.stringify(result.data)).catch(() => undefined);
    return result.data;
  },
);

const configSlice = createSlice({
  name: 'config',
  initialState: initialConfigState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchPublicConfig.pending, (state) => {
        setLoadStatus(state, 'loading');
        state.error = null;
      })
      .addCase(fetchPublicConfig.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        state.config = action.payload;
        state.lastFetched = Date.now();
      })
      .addCase(fetchPublicConfig.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to fetch configuration';
      });
  },
});

export default configSlice.reducer;
