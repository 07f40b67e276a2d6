// One store per page: the 16 slices, thunks on, developer tools off.
import { combineReducers, configureStore, type UnknownAction } from '@reduxjs/toolkit';
import { bindStore } from '../../api/client';
import auth from '../../data/auth/authSlice';
import preferences from '../../data/preferences/preferencesSlice';
import { sliceReducers, accountSliceInitialStates } from './slices';
import { createAccountEpochMiddleware } from '../../shared/store/accountEpoch';

export { answerDropped, isDroppedAnswerOf, isStaleAnswer } from '../../shared/store/accountEpoch';

const combined = combineReducers({
  auth,
  preferences,
  ...sliceReducers,
});

export type RootState = ReturnType<typeof combined>;
type AccountSlice = keyof typeof accountSliceInitialStates;

// Account data never outlives its account: when the signed-in uid goes away or changes, the
// slices holding that account's data return to their initial values.
function rootReducer(state: RootState | undefined, action: UnknownAction): RootState {
  const next = combined(state, action);
  const before = state?.auth?.user?.uid || null;
  const after = next.auth.user?.uid || null;
  if (before === null || before === after) return next;
  const reset = { ...next } as Record<AccountSlice, unknown> & RootState;
  for (const key of Object.keys(accountSliceInitialStates) as AccountSlice[]) {
    (reset as Record<string, unknown>)[key] = accountSliceInitialStates[key];
  }
  return reset;
}

export function createAppStore(preloaded?: Partial<RootState>) {
  const store = configureStore({
    reducer: rootReducer,
    preloadedState: preloaded as RootState | undefined,
    devTools: false,
    middleware: (getDefault) => getDefault().concat(createAccountEpochMiddleware()),
  });
  bindStore(store);
  return store;
}

export type AppStore = ReturnType<typeof createAppStore>;
export type AppDispatch = AppStore['dispatch'];
