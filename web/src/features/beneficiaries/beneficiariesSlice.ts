import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface Beneficiary {
  id: number | string;
  currency: string;
  [key: string]: unknown;
}

export interface BeneficiariesState {
  beneficiaries: Beneficiary[];
  loading: boolean;
  error: string | null;
  lastUpdated: number | null;
}

export const initialBeneficiariesState: BeneficiariesState = { beneficiaries: [], loading: false, error: null, lastUpdated: null };

const beneficiariesSlice = createSlice({
  name: 'beneficiaries',
  initialState: initialBeneficiariesState,
  reducers: {
    setLoading(state, action: PayloadAction<boolean>) {
      state.loading = action.payload;
      if (action.payload) state.error = null;
    },
    mergeBeneficiaries(state, action: PayloadAction<{ currency?: string | null; items: Beneficiary[] }>) {
      const { currency, items } = action.payload;
      if (currency) {
        const wanted = currency.toLowerCase();
        const others = state.beneficiaries.filter((b) => String(b.currency).toLowerCase() !== wanted);
        state.beneficiaries = [...others, ...items];
      } else {
        state.beneficiaries = items;
      }
      state.loading = false;
      state.error = null;
      state.lastUpdated = Date.now();
    },
    setError(state, action: PayloadAction<string>) {
      state.error = action.payload;
      state.loading = false;
    },
  },
});

export const beneficiariesActions = beneficiariesSlice.actions;
export default beneficiariesSlice.reducer;
