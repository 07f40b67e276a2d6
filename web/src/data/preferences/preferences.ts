// The user's preferences: defaults, validators and the versioned stored form.

export const DISPLAY_CURRENCIES = ['USD', 'EUR', 'TRY'] as const;
export type DisplayCurrency = (typeof DISPLAY_CURRENCIES)[number];
export const WALLET_SORTS = ['default', 'value', 'name', 'balance', 'recent'] as const;
export type WalletSort = (typeof WALLET_SORTS)[number];
export const THEMES = ['system', 'light', 'dark'] as const;
export type Theme = (typeof THEMES)[number];

export interface NotifPrefs {
  tx: boolean;
  price: boolean;
  earn: boolean;
  promo: boolean;
}

export interface PreferencesState {
  theme: Theme;
  hideBalances: boolean;
  displayCurrency: DisplayCurrency;
  haptics: boolean;
  legacyThemeMigrated: boolean;
  favorites: string[];
  hiddenAssets: string[];
  walletSort: WalletSort;
  walletHideZero: boolean;
  walletFavoritesOnly: boolean;
  cardTeaserDismissed: boolean;
  cardWaitlistEmail: string | null;
  cardNewsOptIn: boolean | null;
  recentReceive: string[];
  receiveNetwork: Record<string, string>;
  recentSend: string[];
  convertOpenNotify: boolean;
  convertOpenNotifyAt: number | null;
  notificationsReadAt: number;
  notifPrefs: NotifPrefs;
  earnSeenAt: number;
  pushPromptSeenAt: number | null;
  biometricOfferCount: number;
  biometricOfferAt: number | null;
  biometricOfferOptOut: boolean;
  twofaOfferAt: number | null;
  twofaNudge: Record<string, unknown>;
}

export const DEFAULT_NOTIF_PREFS: NotifPrefs = { tx: true, price: true, earn: true, promo: false };

export const DEFAULT_PREFERENCES: PreferencesState = {
  theme: 'light',
  hideBalances: false,
  displayCurrency: 'USD',
  haptics: true,
  legacyThemeMigrated: false,
  favorites: [],
  hiddenAssets: [],
  walletSort: 'default',
  walletHideZero: false,
  walletFavoritesOnly: false,
  cardTeaserDismissed: false,
  cardWaitlistEmail: null,
  cardNewsOptIn: null,
  recentReceive: [],
  receiveNetwork: {},
  recentSend: [],
  convertOpenNotify: false,
  convertOpenNotifyAt: null,
  notificationsReadAt: 0,
  notifPrefs: DEFAULT_NOTIF_PREFS,
  earnSeenAt: 0,
  pushPromptSeenAt: null,
  biometricOfferCount: 0,
  biometricOfferAt: null,
  biometricOfferOptOut: false,
  twofaOfferAt: null,
  twofaNudge: {},
};

export const PREFERENCES_VERSION = 3;

type Stored = Record<string, unknown>;

export const PREFERENCE_MIGRATIONS: Record<number, (prefs: Stored) => Stored> = {
  2: (prefs) => (prefs.walletSort === 'value' ? { ...prefs, walletSort: 'default' } : prefs),
  3: (prefs) => (prefs.walletSort === 'recent' ? { ...prefs, walletSort: 'default' } : prefs),
};

// Parses the stored text and brings it to the current version. Throws on text that is not a
// JSON object, so that the caller can tell a broken value from an absent one.
export function migratePreferences(text: string): PreferencesState {
  const parsed: unknown = JSON.parse(text);
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new Error('stored preferences are not an object');
  }
  const { _v: version, ...stored } = parsed as Stored;
  let prefs: Stored = stored;
  let v = typeof version === 'number' ? version : 1;
  while (v < PREFERENCES_VERSION) {
    v += 1;
    const migrate = PREFERENCE_MIGRATIONS[v];
    if (migrate) prefs = migrate(prefs);
  }
  return { ...DEFAULT_PREFERENCES, ...withKnownTypes(prefs) } as PreferencesState;
}

type Kind = 'string' | 'number' | 'boolean' | 'array' | 'object';

// Fields whose default is null take null or this kind.
const NULLABLE_KINDS: Partial<Record<keyof PreferencesState, Kind>> = {
  cardWaitlistEmail: 'string',
  cardNewsOptIn: 'boolean',
  convertOpenNotifyAt: 'number',
  pushPromptSeenAt: 'number',
  biometricOfferAt: 'number',
  twofaOfferAt: 'number',
};

function kindOf(value: unknown): Kind | 'null' | 'other' {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  const type = typeof value;
  return type === 'string' || type === 'number' || type === 'boolean' || type === 'object' ? type : 'other';
}

// The preferences file is edited outside the page too: a known field of the wrong kind would
// break the code that reads it, so it falls back to its default. Unknown fields are kept.
function withKnownTypes(prefs: Stored): Stored {
  const out: Stored = {};
  for (const [key, value] of Object.entries(prefs)) {
    if (!(key in DEFAULT_PREFERENCES)) {
      out[key] = value;
      continue;
    }
    const field = key as keyof PreferencesState;
    const nullable = NULLABLE_KINDS[field];
    const expected = nullable ?? kindOf(DEFAULT_PREFERENCES[field]);
    const actual = kindOf(value);
    if (actual === expected || (nullable && actual === 'null')) out[key] = value;
  }
  return out;
}

export function pushRecent(list: readonly string[], id: string): string[] {
  const first = id.toLowerCase();
  return [first, ...list.filter((entry) => entry !== first)].slice(0, 5);
}
