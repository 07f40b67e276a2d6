// The text library: four languages, the "translation" and "desktop" namespaces, bundles loaded
// per language on demand, and the user's language preference.
import i18next, { type BackendModule, type ReadCallback } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { appStorage, STORAGE_KEYS } from '../storage';
import { detectLanguage, FALLBACK_LANGUAGE, isTextLanguage, TEXT_LANGUAGES, type TextLanguage } from './languages';

export { detectLanguage, TEXT_LANGUAGES, FALLBACK_LANGUAGE, isTextLanguage, type TextLanguage } from './languages';

type Bundle = Record<string, unknown>;
type BundleLoader = (language: string) => Promise<Bundle>;

// One lazy chunk per bundle; a bundle that is not there yet loads as empty (its keys show).
const bundles = import.meta.glob<{ default: Bundle }>('./locales/*/*.json');

function bundleLoader(namespace: string): BundleLoader {
  return async (language) => {
    const load = bundles[`./locales/${language}/${namespace}.json`];
    if (!load) return {};
    return (await load()).default;
  };
}

const loadTranslation = bundleLoader('translation');
let loadDesktop: BundleLoader | null = null;

const backend: BackendModule = {
  type: 'backend',
  init() {},
  read(language: string, namespace: string, callback: ReadCallback) {
    const loader = namespace === 'desktop' ? loadDesktop : namespace === 'translation' ? loadTranslation : null;
    if (!loader) {
      callback(null, {});
      return;
    }
    loader(language).then(
      (bundle) => callback(null, bundle),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

export const i18n = i18next.createInstance();

// A number and the unit after it ("30 s", "{{s}} sn", "5 мин") never part at a line end: the space
// between them becomes a no-break space in every text shown.
// Turkish writes the whole word with its suffix ("30 saniyede").
const UNIT_SPACE = /(\d) (?=(?:(?:s|sn|ms|min|dk|sek|godz|h|с|сек|мин|ч)(?![\p{L}\p{N}])|(?:saniye|dakika)\p{L}*))/gu;

export function keepUnitsTogether(text: string): string {
  return text.replace(UNIT_SPACE, '$1\u00a0');
}

i18n.use({ type: 'postProcessor', name: 'units', process: (value: string) => keepUnitsTogether(value) });

// The document carries the active language from boot on, in every window's page, so that
// hyphenation, upper-casing and screen readers follow the texts shown.
function markDocumentLanguage(language: string | undefined): void {
  if (typeof document === 'undefined' || !language) return;
  document.documentElement.lang = language;
}
i18n.on('languageChanged', markDocumentLanguage);

const initialised: Promise<unknown> = i18n
  .use(backend)
  .use(initReactI18next)
  .init({
    lng: detectLanguage(),
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: [...TEXT_LANGUAGES],
    nonExplicitSupportedLngs: false,
    load: 'currentOnly',
    ns: ['translation', 'desktop'],
    defaultNS: 'translation',
    partialBundledLanguages: true,
    initAsync: false,
    interpolation: { escapeValue: false },
    postProcess: ['units'],
    react: { useSuspense: false },
    returnNull: false,
    showSupportNotice: false,
  })
  .then(() => markDocumentLanguage(i18n.language))
  .catch(() => undefined);

export function whenTextsReady(): Promise<unknown> {
  return initialised;
}

export async function registerDesktopTexts(): Promise<typeof i18n> {
  loadDesktop = bundleLoader('desktop');
  await initialised;
  try {
    await i18n.reloadResources([...new Set([i18n.language, FALLBACK_LANGUAGE])], ['desktop']);
  } catch {
    // A missing desktop bundle leaves its keys showing.
  }
  return i18n;
}

// Language preference: "system" or one of the four codes; stored only as a code.
export type LanguagePreference = 'system' | TextLanguage;
type PreferenceListener = (preference: LanguagePreference) => void;

let preference: LanguagePreference = 'system';
const listeners = new Set<PreferenceListener>();

function notify(): void {
  for (const listener of [...listeners]) listener(preference);
}

async function switchTo(language: TextLanguage): Promise<void> {
  if (i18n.language !== language) await i18n.changeLanguage(language);
}

export function getLanguagePreference(): LanguagePreference {
  return preference;
}

export function subscribeLanguagePreference(listener: PreferenceListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export async function followSystemLanguage(): Promise<void> {
  if (preference !== 'system') return;
  await switchTo(detectLanguage());
}

export async function loadSavedLanguage(): Promise<void> {
  try {
    await initialised;
    const saved = await appStorage.getItem(STORAGE_KEYS.language);
    if (!isTextLanguage(saved)) return;
    preference = saved;
    await switchTo(saved);
    notify();
  } catch {
    // Unreadable storage keeps the detected language.
  }
}

export async function setLanguagePreference(value: LanguagePreference): Promise<void> {
  if (value !== 'system' && !isTextLanguage(value)) return;
  preference = value;
  if (value === 'system') {
    await appStorage.removeItem(STORAGE_KEYS.language).catch(() => undefined);
    await followSystemLanguage();
  } else {
    await appStorage.setItem(STORAGE_KEYS.language, value).catch(() => undefined);
    await switchTo(value);
  }
  notify();
}

export default i18n;
