import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { appStorage, storeCache, STORAGE_KEYS } from '../../shared/storage';

export type FxRates = { USD: number; EUR?: number; TRY?: number };

export interface RatesState {
  fx: FxRates;
  updatedAt: number | null;
  stale: boolean;
  error: string | null;
}

export const initialRatesState: RatesState = { fx: { USD: 1 }, updatedAt: null, stale: false, error: null };

export function parseFxRates(value: unknown): { fx: FxRates; stale: boolean } {
  const source = (typeof value === 'object' && value !== null ? value : {}) as { rates?: unknown; stale?: unknown };
  const rates = (typeof source.rates === 'object' && source.rates !== null ? source.rates : {}) as Record<string, unknown>;
  const fx: FxRates = { USD: 1 };
  for (const code of ['EUR', 'TRY'] as const) {
    const raw = rates[code.toLowerCase()] ?? rates[code];
    const rate = typeof raw === 'number' ? raw : typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : NaN;
    if (Number.isFinite(rate) && rate > 0) fx[code] = rate;
  }
  return { fx, stale: source.stale === true };
}

export const fetchFx = createAsyncThunk<{ fx: FxRates; stale: boolean }, void, { rejectValue: string }>(
  'rates/fetchFx',
  async (_arg, { rejectWithValue }) => {
    const result = await safeApi.get(API_ENDPOINTS.CONVERT_FX);
    if (!result.success) return rejectWithValue(result.message || 'fx unavailable');
    const parsed = parseFxRates(result.data);
    const rates = (result.data as { rates?: unknown } | null)?.rates ?? {};
    await storeCache(STORAGE_KEYS.fxRates, { rates }).catch(() => undefined);
    return parsed;
  },
);

export const hydrateFx = createAsyncThunk<{ fx: FxRates; stale: boolean } | null>('rates/hydrate', async () => {
  try {
    const text = await appStorage.getItem(STORAGE_KEYS.fxRates);
    return text ? { ...parseFxRates(JSON.parse(text)), stale: true } : null;
  } catch {
    return null;
  }
});

const ratesSlice = createSlice({
  name: 'rates',
  initialState: initialRatesState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(hydrateFx.fulfilled, (state, action) => {
        if (state.updatedAt !== null || !action.payload) return;
        state.fx = { ...state.fx, ...action.payload.fx };
        state.stale = true;
      })
      .addCase(fetchFx.fulfilled, (state, action) => {
        const fx = { ...action.payload.fx, USD: 1 };
        if (!sameData(before(state.fx), fx)) state.fx = fx;
        state.stale = action.payload.stale;
        state.updatedAt = Date.now();
        state.error = null;
      })
      .addCase(fetchFx.rejected, (state, action) => {
        state.error = action.payload ?? 'fx unavailable';
      });
  },
});

export default ratesSlice.reducer;
