// Loading the stored preferences at boot and writing them back, debounced, as they change.
import type { KeyValueBackend } from '../../bridge/types';
import { STORAGE_KEYS } from '../../shared/storage';
import { DEFAULT_PREFERENCES, migratePreferences, PREFERENCES_VERSION, type PreferencesState } from './preferences';

export interface LoadedPreferences {
  preferences: PreferencesState;
  // The stored value could not be read (not: was absent or unparsable); it must not be replaced
  // blindly by what this page holds.
  readFailed: boolean;
}

export async function loadPreferences(backend: KeyValueBackend | null): Promise<LoadedPreferences> {
  if (!backend) return { preferences: DEFAULT_PREFERENCES, readFailed: false };
  let text: string | null;
  try {
    text = await backend.getItem(STORAGE_KEYS.preferences);
  } catch {
    return { preferences: DEFAULT_PREFERENCES, readFailed: true };
  }
  if (text === null || text === undefined) return { preferences: DEFAULT_PREFERENCES, readFailed: false };
  try {
    return { preferences: migratePreferences(text), readFailed: false };
  } catch {
    return { preferences: DEFAULT_PREFERENCES, readFailed: false };
  }
}

export async function hydratePreferences(backend: KeyValueBackend | null): Promise<PreferencesState> {
  return (await loadPreferences(backend)).preferences;
}

export const PERSIST_DELAY_MS = 300;

interface PreferencesStore {
  getState(): { preferences: PreferencesState };
  subscribe(listener: () => void): () => void;
}

function changedFields(from: PreferencesState, to: PreferencesState): Partial<PreferencesState> {
  const changed: Record<string, unknown> = {};
  for (const key of Object.keys(to) as (keyof PreferencesState)[]) if (to[key] !== from[key]) changed[key] = to[key];
  return changed as Partial<PreferencesState>;
}

// Writes {_v, ...preferences} under "preferences". A change after a quiet spell is written at
// once: the shell gives the page no last chance to write when the application ends (no page hide
// or unload on quit), so a choice must not wait in a timer. Further changes within 300 ms of the
// last one are gathered and their final state written 300 ms after the last; a pending write is
// flushed when the page is hidden. Writes go out one after another, in order. After a failed read
// at boot, only the fields changed on this page are written, over a fresh read of the stored
// value; when that read fails too, nothing is written.
export function persistPreferences(
  store: PreferencesStore,
  backend: KeyValueBackend,
  options: { readFailed?: boolean; target?: Pick<EventTarget, 'addEventListener' | 'removeEventListener'> | null } = {},
): () => void {
  const booted = store.getState().preferences;
  let current = booted;
  let written = booted;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let queue: Promise<void> = Promise.resolve();

  const write = async (prefs: PreferencesState) => {
    let toStore: PreferencesState = prefs;
    if (options.readFailed) {
      try {
        const text = await backend.getItem(STORAGE_KEYS.preferences);
        const stored = text ? migratePreferences(text) : DEFAULT_PREFERENCES;
        toStore = { ...stored, ...changedFields(booted, prefs) };
      } catch {
        return;
      }
    }
    try {
      await backend.setItem(STORAGE_KEYS.preferences, JSON.stringify({ _v: PREFERENCES_VERSION, ...toStore }));
    } catch {
      // A failed write is retried by the next change.
    }
  };

  const writeCurrent = () => {
    if (current === written) return;
    const prefs = current;
    written = prefs;
    queue = queue.then(() => write(prefs));
  };

  const startQuietWindow = () => {
    timer = setTimeout(() => {
      timer = null;
      writeCurrent();
    }, PERSIST_DELAY_MS);
  };

  const flush = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    writeCurrent();
  };

  const unsubscribe = store.subscribe(() => {
    const next = store.getState().preferences;
    if (next === current) return;
    current = next;
    if (timer === null) writeCurrent();
    else clearTimeout(timer);
    startQuietWindow();
  });

  const target = options.target === undefined ? (typeof window === 'undefined' ? null : window) : options.target;
  const onHide = () => {
    if (typeof document === 'undefined' || document.visibilityState === 'hidden') flush();
  };
  const onPageHide = () => flush();
  target?.addEventListener('visibilitychange', onHide);
  target?.addEventListener('pagehide', onPageHide);

  return () => {
    unsubscribe();
    flush();
    target?.removeEventListener('visibilitychange', onHide);
    target?.removeEventListener('pagehide', onPageHide);
  };
}
