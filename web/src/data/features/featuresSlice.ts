import { createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { appStorage, storeCache, STORAGE_KEYS } from '../../shared/storage';

export const FEATURE_KEYS = ['earn', 'card', 'notifications'] as const;
export type FeatureFlags = Partial<Record<(typeof FEATURE_KEYS)[number], boolean>>;

export interface FeaturesState {
  loaded: boolean;
  flags: FeatureFlags;
  fetchedAt: number | null;
  error: string | null;
}

export const initialFeaturesState: FeaturesState = { loaded: false, flags: {}, fetchedAt: null, error: null };

export function parseFeatureFlags(value: unknown): FeatureFlags {
  const features = (value as { features?: unknown } | null | undefined)?.features;
  const flags: FeatureFlags = {};
  if (typeof features !== 'object' || features === null) return flags;
  for (const key of FEATURE_KEYS) {
    const flag = (features as Record<string, unknown>)[key];
    if (typeof flag === 'boolean') flags[key] = flag;
  }
  return flags;
}

export const fetchFeatures = createAsyncThunk<FeatureFlags, void, { rejectValue: string }>(
  'features/fetch',
  async (_arg, { rejectWithValue }) => {
    const result = await safeApi.get(API_ENDPOINTS.FEATURES);
    if (!result.success) return rejectWithValue(result.message || 'features unavailable');
    const flags = parseFeatureFlags(result.data);
    await storeCache(STORAGE_KEYS.moduleFlags, { features: flags }).catch(() => undefined);
    return flags;
  },
);

export const hydrateFeatures = createAsyncThunk<FeatureFlags | null>('features/hydrate', async () => {
  try {
    const text = await appStorage.getItem(STORAGE_KEYS.moduleFlags);
    return text ? parseFeatureFlags(JSON.parse(text)) : null;
  } catch {
    return null;
  }
});

const featuresSlice = createSlice({
  name: 'features',
  initialState: initialFeaturesState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(hydrateFeatures.fulfilled, (state, action) => {
        if (state.loaded || !action.payload) return;
        state.flags = action.payload;
        state.loaded = true;
      })
      .addCase(fetchFeatures.fulfilled, (state, action) => {
        if (!sameData(before(state.flags), action.payload)) state.flags = action.payload;
        state.loaded = true;
        state.fetchedAt = Date.now();
        state.error = null;
      })
      .addCase(fetchFeatures.rejected, (state, action) => {
        state.error = action.payload ?? 'features unavailable';
        state.fetchedAt = Date.now();
      });
  },
});

export default featuresSlice.reducer;
