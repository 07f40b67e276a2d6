// Asynchronous key-value facade. Inside the shell the backend is the core's preferences store.
import type { KeyValueBackend } from '../bridge/types';

function memoryBackend(): KeyValueBackend {
  const map = new Map<string, string>();
  return {
    getItem: async (key) => map.get(key) ?? null,
    setItem: async (key, value) => {
      map.set(key, value);
    },
    removeItem: async (key) => {
      map.delete(key);
    },
  };
}

function localStorageBackend(): KeyValueBackend | null {
  try {
    const ls = globalThis.localStorage;
    if (!ls) return null;
    const probe = '__vorlo_probe__';
    ls.setItem(probe, '1');
    ls.removeItem(probe);
    return {
      getItem: async (key) => ls.getItem(key),
      setItem: async (key, value) => ls.setItem(key, value),
      removeItem: async (key) => ls.removeItem(key),
    };
  } catch {
    return null;
  }
}

let backend: KeyValueBackend = localStorageBackend() ?? memoryBackend();
// What storeCache last wrote to this backend, per key.
const cached = new Map<string, string>();

export function setStorageBackend(next: KeyValueBackend): void {
  backend = next;
  cached.clear();
}

export const appStorage = {
  getItem: (key: string): Promise<string | null> => backend.getItem(key),
  setItem: (key: string, value: string): Promise<void> => backend.setItem(key, String(value)),
  removeItem: (key: string): Promise<void> => backend.removeItem(key),
  multiGet: (keys: string[]): Promise<[string, string | null][]> =>
    Promise.all(keys.map(async (key) => [key, await backend.getItem(key)] as [string, string | null])),
  async multiRemove(keys: string[]): Promise<void> {
    for (const key of keys) await backend.removeItem(key);
  },
};

export const STORAGE_KEYS = {
  preferences: 'preferences',
  language: 'language',
  publicConfigCache: 'publicConfigCache',
  lastAction: 'lastAction',
  fxRates: 'fx.rates.v1',
  moduleFlags: 'module.flags.v1',
  desktopPrefs: 'desktop.prefs',
  // Per user id: the sends whose outcome is not known yet (features/withdraw/unresolved.ts).
  unresolvedSends: 'sends.unresolved.v1',
  // Per user id: the convert accept whose outcome is not known yet (data/convert/pendingAccept.ts).
  unresolvedConverts: 'converts.unresolved.v1',
} as const;

// A cache of a public answer, stored as { ...value, at }. It is written again only when the value
// differs from what this page last wrote under that key: a refresh that brings the same answer
// leaves the store (and its file) alone, and `at` tells when that value was stored.
export async function storeCache(key: string, value: Record<string, unknown>): Promise<void> {
  const text = JSON.stringify(value);
  if (cached.get(key) === text) return;
  await appStorage.setItem(key, JSON.stringify({ ...value, at: Date.now() }));
  cached.set(key, text);
}

export async function touchLastAction(): Promise<void> {
  try {
    await appStorage.setItem(STORAGE_KEYS.lastAction, String(Date.now()));
  } catch (error) {
    console.error('Error setting last action:', error);
  }
}
