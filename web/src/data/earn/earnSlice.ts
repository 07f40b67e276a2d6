// The earn slice of the store: part of the store's shape and reset with the account, though no
// screen of this client offers earn (README, "What it does not do").
import { createSlice } from '@reduxjs/toolkit';

export interface EarnState {
  products: unknown[];
  productsStale: boolean;
  productsLoaded: boolean;
  positions: unknown[];
  positionsLoaded: boolean;
  positionsError: string | null;
  history: unknown[];
  loading: boolean;
  error: string | null;
  lastFetchedAt: number | null;
}

export const initialEarnState: EarnState = {
  products: [],
  productsStale: false,
  productsLoaded: false,
  positions: [],
  positionsLoaded: false,
  positionsError: null,
  history: [],
  loading: false,
  error: null,
  lastFetchedAt: null,
};

// The desktop shows no earn screens; the slice keeps the store's shape for the shared code.
const earnSlice = createSlice({ name: 'earn', initialState: initialEarnState, reducers: {} });

export default earnSlice.reducer;
