// The slices after auth and preferences, in store order.
import { createSlice } from '@reduxjs/toolkit';

function plain<S>(name: string, initialState: S) {
  return createSlice({ name, initialState, reducers: {} }).reducer;
}

export const initialStates = {
  features: { loaded: false, flags: {} as Record<string, boolean>, fetchedAt: null as number | null, error: null as string | null },
  rates: { fx: { USD: 1 } as Record<string, number>, updatedAt: null as number | null, stale: false, error: null as string | null },
  beneficiaries: { beneficiaries: [] as unknown[], loading: false, error: null as string | null, lastUpdated: null as number | null },
  config: { config: null as unknown, loading: false, error: null as string | null, lastFetched: null as number | null },
  convert: {},
  currency: { currencies: [] as unknown[], loading: false, error: null as string | null },
  devices: { items: [] as unknown[], sessions: [] as unknown[], isLoading: false, error: null as string | null },
  earn: {},
  profile: { userProfile: null as unknown, isLoading: false, error: null as string | null, lastUpdated: null as string | null },
  transactions: {},
  twofa: {},
  wallet: {},
  trade: {},
  withdraw: {},
};

export const sliceReducers = {
  features: plain('features', initialStates.features),
  rates: plain('rates', initialStates.rates),
  beneficiaries: plain('beneficiaries', initialStates.beneficiaries),
  config: plain('config', initialStates.config),
  convert: plain('convert', initialStates.convert),
  currency: plain('currency', initialStates.currency),
  devices: plain('devices', initialStates.devices),
  earn: plain('earn', initialStates.earn),
  profile: plain('profile', initialStates.profile),
  transactions: plain('transactions', initialStates.transactions),
  twofa: plain('twofa', initialStates.twofa),
  wallet: plain('wallet', initialStates.wallet),
  trade: plain('trade', initialStates.trade),
  withdraw: plain('withdraw', initialStates.withdraw),
};

export const accountSliceInitialStates = {
  beneficiaries: initialStates.beneficiaries,
  convert: initialStates.convert,
  devices: initialStates.devices,
  earn: initialStates.earn,
  profile: initialStates.profile,
  transactions: initialStates.transactions,
  twofa: initialStates.twofa,
  wallet: initialStates.wallet,
  withdraw: initialStates.withdraw,
};
