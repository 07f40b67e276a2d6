import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { accountDeleted } from '../auth/authActions';
import {
  DEFAULT_NOTIF_PREFS,
  DEFAULT_PREFERENCES,
  DISPLAY_CURRENCIES,
  pushRecent,
  THEMES,
  type NotifPrefs,
  type PreferencesState,
} from './preferences';
import { coinOf } from '../../shared/coins';

// Device-wide choices that survive an account deletion.
const KEPT_ON_ACCOUNT_DELETION = [
  'theme',
  'hideBalances',
  'displayCurrency',
  'haptics',
  'legacyThemeMigrated',
  'walletSort',
  'walletHideZero',
  'walletFavoritesOnly',
  'notifPrefs',
  'pushPromptSeenAt',
] as const satisfies readonly (keyof PreferencesState)[];

const preferencesSlice = createSlice({
  name: 'preferences',
  initialState: DEFAULT_PREFERENCES,
  reducers: {
    setTheme(state, action: PayloadAction<string>) {
      if ((THEMES as readonly string[]).includes(action.payload)) state.theme = action.payload as PreferencesState['theme'];
    },
    setHideBalances(state, action: PayloadAction<unknown>) {
      state.hideBalances = Boolean(action.payload);
    },
    toggleHideBalances(state) {
      state.hideBalances = !state.hideBalances;
    },
    setDisplayCurrency(state, action: PayloadAction<string>) {
      if ((DISPLAY_CURRENCIES as readonly string[]).includes(action.payload)) {
        state.displayCurrency = action.payload as PreferencesState['displayCurrency'];
      }
    },
    setWalletFilters(state, action: PayloadAction<{ hideZero?: unknown; favoritesOnly?: unknown }>) {
      const { hideZero, favoritesOnly } = action.payload ?? {};
      if (typeof hideZero === 'boolean') state.walletHideZero = hideZero;
      if (typeof favoritesOnly === 'boolean') state.walletFavoritesOnly = favoritesOnly;
    },
    pushRecentReceive(state, action: PayloadAction<string>) {
      state.recentReceive = pushRecent(state.recentReceive, action.payload);
    },
    pushRecentSend(state, action: PayloadAction<string>) {
      const id = coinOf(action.payload);
      if (id) state.recentSend = pushRecent(state.recentSend, id);
    },
    setReceiveNetwork(state, action: PayloadAction<{ currency: string; network: string }>) {
      state.receiveNetwork[action.payload.currency.toLowerCase()] = action.payload.network;
    },
    markNotificationsRead(state, action: PayloadAction<number | undefined>) {
      state.notificationsReadAt = action.payload ?? Date.now();
    },
    setNotifPref(state, action: PayloadAction<{ key: keyof NotifPrefs; value: unknown }>) {
      state.notifPrefs = { ...(state.notifPrefs ?? DEFAULT_NOTIF_PREFS), [action.payload.key]: Boolean(action.payload.value) };
    },
  },
  extraReducers: (builder) => {
    builder.addCase(accountDeleted, (state) => {
      const next: PreferencesState = { ...DEFAULT_PREFERENCES };
      for (const key of KEPT_ON_ACCOUNT_DELETION) (next as unknown as Record<string, unknown>)[key] = state[key];
      return next;
    });
  },
});

export const {
  setTheme,
  setHideBalances,
  toggleHideBalances,
  setDisplayCurrency,
  setWalletFilters,
  pushRecentReceive,
  pushRecentSend,
  setReceiveNetwork,
  markNotificationsRead,
  setNotifPref,
} = preferencesSlice.actions;
export default preferencesSlice.reducer;
