import { afterEach, describe, expect, it, vi } from 'vitest';
import type { KeyValueBackend } from '../../bridge/types';
import { createAppStore } from '../../app/store';
import { DEFAULT_PREFERENCES } from './preferences';
import { hydratePreferences, loadPreferences, persistPreferences } from './persistence';
import { setDisplayCurrency, setHideBalances, setTheme, toggleHideBalances, pushRecentReceive } from './preferencesSlice';

function memory(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  const writes: [string, string][] = [];
  const backend: KeyValueBackend = {
    getItem: vi.fn(async (k: string) => map.get(k) ?? null),
    setItem: vi.fn(async (k: string, v: string) => {
      writes.push([k, v]);
      map.set(k, v);
    }),
    removeItem: vi.fn(async (k: string) => void map.delete(k)),
  };
  return { backend, map, writes };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('hydratePreferences', () => {
  it.each([
    ['{"_v":1,"walletSort":"value"}', 'default'],
    ['{"_v":2,"walletSort":"recent"}', 'default'],
    ['{"walletSort":"value"}', 'default'],
    ['{"walletSort":"name"}', 'name'],
    ['{"_v":3,"walletSort":"recent"}', 'recent'],
    ['{"_v":"2","walletSort":"recent"}', 'default'],
  ])('%s gives walletSort %s', async (stored, sort) => {
    const prefs = await hydratePreferences(memory({ preferences: stored }).backend);
    expect(prefs.walletSort).toBe(sort);
    expect(prefs).not.toHaveProperty('_v');
    expect(prefs.notifPrefs).toEqual(DEFAULT_PREFERENCES.notifPrefs);
  });

  it.each(['not json', '[1,2]', 'null', '"text"'])('unreadable %s gives the defaults', async (stored) => {
    expect(await hydratePreferences(memory({ preferences: stored }).backend)).toEqual(DEFAULT_PREFERENCES);
  });

  it('drops known fields of the wrong kind and keeps unknown ones', async () => {
    const stored = { _v: 3, recentReceive: 'btc', notifPrefs: [1], hideBalances: 'yes', cardNewsOptIn: null, pushPromptSeenAt: 5, later: 1 };
    const prefs = await hydratePreferences(memory({ preferences: JSON.stringify(stored) }).backend);
    expect(prefs).toEqual({ ...DEFAULT_PREFERENCES, cardNewsOptIn: null, pushPromptSeenAt: 5, later: 1 });
  });

  it('keeps stored fields over the defaults; no backend or no value gives the defaults', async () => {
    const prefs = await hydratePreferences(memory({ preferences: '{"_v":3,"theme":"dark","hideBalances":true}' }).backend);
    expect(prefs).toEqual({ ...DEFAULT_PREFERENCES, theme: 'dark', hideBalances: true });
    expect(await hydratePreferences(null)).toEqual(DEFAULT_PREFERENCES);
    expect(await loadPreferences(memory().backend)).toEqual({ preferences: DEFAULT_PREFERENCES, readFailed: false });
  });
});

describe('persistPreferences', () => {
  it('writes a burst of changes once, 300 ms after the last, with version 3', async () => {
    vi.useFakeTimers();
    const { backend, writes } = memory();
    const store = createAppStore();
    persistPreferences(store, backend, { target: null });
    store.dispatch(setTheme('dark'));
    vi.advanceTimersByTime(100);
    store.dispatch(toggleHideBalances());
    vi.advanceTimersByTime(100);
    store.dispatch(setDisplayCurrency('EUR'));
    vi.advanceTimersByTime(299);
    expect(writes).toEqual([]);
    // A change that leaves the preferences unchanged does not restart the burst.
    store.dispatch(setDisplayCurrency('GBP'));
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toHaveLength(1);
    const [key, text] = writes[0]!;
    expect(key).toBe('preferences');
    expect(JSON.parse(text)).toEqual({ _v: 3, ...DEFAULT_PREFERENCES, theme: 'dark', hideBalances: true, displayCurrency: 'EUR' });
  });

  it('flushes a pending write when the page is hidden', async () => {
    vi.useFakeTimers();
    const { backend, writes } = memory();
    const target = new EventTarget();
    const store = createAppStore();
    persistPreferences(store, backend, { target });
    store.dispatch(setHideBalances(1));
    target.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toHaveLength(1);
  });

  it('after a failed read, writes only this page’s changes over the stored value', async () => {
    vi.useFakeTimers();
    const stored = JSON.stringify({ _v: 3, ...DEFAULT_PREFERENCES, theme: 'dark', favorites: ['btc'] });
    const { backend, map, writes } = memory({ preferences: stored });
    vi.mocked(backend.getItem).mockRejectedValueOnce(new Error('kv: unavailable'));
    const loaded = await loadPreferences(backend);
    expect(loaded).toEqual({ preferences: DEFAULT_PREFERENCES, readFailed: true });
    const store = createAppStore({ preferences: loaded.preferences });
    persistPreferences(store, backend, { readFailed: loaded.readFailed, target: null });
    store.dispatch(pushRecentReceive('ETH'));
    await vi.advanceTimersByTimeAsync(300);
    expect(JSON.parse(map.get('preferences')!)).toEqual({
      _v: 3,
      ...DEFAULT_PREFERENCES,
      theme: 'dark',
      favorites: ['btc'],
      recentReceive: ['eth'],
    });
    // When the fresh read fails too, nothing is written.
    vi.mocked(backend.getItem).mockRejectedValueOnce(new Error('kv: unavailable'));
    store.dispatch(setTheme('system'));
    await vi.advanceTimersByTimeAsync(300);
    expect(writes).toHaveLength(1);
  });
});
