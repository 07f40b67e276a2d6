// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { applyStoredTheme } from './theme';
import { DEFAULT_PREFERENCES, PREFERENCE_MIGRATIONS, PREFERENCES_VERSION } from '../data/preferences/preferences';
import { setStorageBackend, STORAGE_KEYS } from '../shared/storage';

function storeText(text: string | null) {
  const kv = new Map<string, string>(text === null ? [] : [[STORAGE_KEYS.preferences, text]]);
  setStorageBackend({
    getItem: async (key) => kv.get(key) ?? null,
    setItem: async (key, value) => void kv.set(key, value),
    removeItem: async (key) => void kv.delete(key),
  });
}

const root = document.documentElement;
const latest = PREFERENCE_MIGRATIONS[PREFERENCES_VERSION];
afterEach(() => {
  root.removeAttribute('data-theme');
  if (latest) PREFERENCE_MIGRATIONS[PREFERENCES_VERSION] = latest;
  else delete PREFERENCE_MIGRATIONS[PREFERENCES_VERSION];
});

describe('the secondary windows’ theme', () => {
  it.each([
    [JSON.stringify({ _v: PREFERENCES_VERSION, theme: 'dark' }), 'dark'],
    [JSON.stringify({ _v: 1, theme: 'light' }), 'light'],
    [JSON.stringify({ _v: PREFERENCES_VERSION, theme: 'system' }), null],
    [JSON.stringify({ theme: 'Dark' }), null],
    // what the reader cannot use gives the main window's default
    [JSON.stringify({ theme: 7 }), DEFAULT_PREFERENCES.theme],
    ['{not json', DEFAULT_PREFERENCES.theme],
    [null, DEFAULT_PREFERENCES.theme],
  ])('%s -> %s', async (text, theme) => {
    storeText(text);
    await applyStoredTheme();
    expect(root.getAttribute('data-theme')).toBe(theme);
  });

  it('follows a change of the stored format', async () => {
    // A stored value of the version before, whose theme the last migration moves.
    PREFERENCE_MIGRATIONS[PREFERENCES_VERSION] = ({ colours, ...rest }) => ({ ...rest, theme: colours });
    storeText(JSON.stringify({ _v: PREFERENCES_VERSION - 1, colours: 'dark' }));
    await applyStoredTheme();
    expect(root.getAttribute('data-theme')).toBe('dark');
  });
});
