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
  it('writes a change after a quiet spell at once, and the rest of its burst once, 300 ms after the last', async () => {
    vi.useFakeTimers();
    const { backend, writes } = memory();
    const store = createAppStore();
    persistPreferences(store, backend, { target: null });
    store.dispatch(setTheme('dark'));
    await vi.advanceTimersByTimeAsync(0);
    expect(writes.map(([key, text]) => [key, JSON.parse(text)])).toEqual([['preferences', { _v: 3, ...DEFAULT_PREFERENCES, theme: 'dark' }]]);
    await vi.advanceTimersByTimeAsync(100);
    store.dispatch(toggleHideBalances());
    await vi.advanceTimersByTimeAsync(100);
    store.dispatch(setDisplayCurrency('EUR'));
    await vi.advanceTimersByTimeAsync(299);
    expect(writes).toHaveLength(1);
    // A change that leaves the preferences unchanged does not restart the burst.
    store.dispatch(setDisplayCurrency('GBP'));
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toHaveLength(2);
    expect(JSON.parse(writes[1]![1])).toEqual({ _v: 3, ...DEFAULT_PREFERENCES, theme: 'dark', hideBalances: true, displayCurrency: 'EUR' });
    // A lone change, once the burst is over, writes once.
    await vi.advanceTimersByTimeAsync(1000);
    store.dispatch(setTheme('light'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toHaveLength(3);
    expect(JSON.parse(writes[2]![1])).toMatchObject({ theme: 'light' });
  });

  it('writes in order even when an earlier write answers late', async () => {
    vi.useFakeTimers();
    const { backend, map } = memory();
    let release: () => void = () => {};
    vi.mocked(backend.setItem).mockImplementationOnce(
      (k: string, v: string) =>
        new Promise<void>((resolve) => {
          release = () => {
            map.set(k, v);
            resolve();
          };
        }),
    );
    const store = createAppStore();
    persistPreferences(store, backend, { target: null });
    store.dispatch(setTheme('dark'));
    store.dispatch(setTheme('system'));
    await vi.advanceTimersByTimeAsync(300);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(map.get('preferences')!)).toMatchObject({ theme: 'system' });
  });

  it('flushes a pending write when the page is hidden', async () => {
    vi.useFakeTimers();
    const { backend, writes } = memory();
    const target = new EventTarget();
    const store = createAppStore();
    persistPreferences(store, backend, { target });
    store.dispatch(setHideBalances(1));
    store.dispatch(setDisplayCurrency('TRY'));
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toHaveLength(1);
    target.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toHaveLength(2);
    expect(JSON.parse(writes[1]![1])).toMatchObject({ hideBalances: true, displayCurrency: 'TRY' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toHaveLength(2);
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
