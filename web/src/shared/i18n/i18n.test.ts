import { beforeEach, describe, expect, it, vi } from 'vitest';
import { detectLanguage } from './languages';

describe('detectLanguage', () => {
  it.each([
    [{ languages: ['de-DE', 'ru'], language: 'de-DE' }, 'ru-RU'],
    [{ languages: ['pt-BR'], language: 'pt-BR' }, 'en-EN'],
    [{ languages: [], language: 'tr_TR' }, 'tr-TR'],
    [{ languages: ['PL'], language: '' }, 'pl-PL'],
    [{ languages: ['en-GB', 'tr'], language: 'en-GB' }, 'en-EN'],
    [{ languages: [], language: '' }, 'en-EN'],
    [undefined, 'en-EN'],
  ])('%j gives %s', (nav, expected) => {
    expect(detectLanguage(nav as Navigator | undefined)).toBe(expected);
  });

  it('an unreadable navigator gives English', () => {
    const nav = {
      get languages(): string[] {
        throw new Error('no');
      },
      language: 'tr',
    };
    expect(detectLanguage(nav as unknown as Navigator)).toBe('en-EN');
  });
});

describe('text library and language preference', () => {
  let texts: typeof import('./index');
  let stored: Map<string, string>;

  beforeEach(async () => {
    vi.resetModules();
    vi.stubGlobal('navigator', { languages: ['pl-PL'], language: 'pl-PL' });
    stored = new Map();
    const storage = await import('../storage');
    storage.setStorageBackend({
      getItem: async (k) => stored.get(k) ?? null,
      setItem: async (k, v) => void stored.set(k, v),
      removeItem: async (k) => void stored.delete(k),
    });
    texts = await import('./index');
    await texts.registerDesktopTexts();
  });

  it('starts in the detected language with both namespaces', async () => {
    const { i18n } = texts;
    expect(i18n.language).toBe('pl-PL');
    await i18n.changeLanguage('en-EN');
    expect(i18n.t('desktop:tray.lock')).toBe('Lock');
    expect(i18n.t('common.cancel')).toBe('Cancel');
  });

  it('looks up dotted backend codes as single keys, inserts values unescaped and falls back', async () => {
    const { i18n } = texts;
    await i18n.changeLanguage('en-EN');
    expect(i18n.t('errors.api.identity.session.invalid_otp')).toBe('Invalid verification code');
    expect(i18n.t('desktop:errors.api.identity.session.invalid_params')).toBe('Wrong email or password');
    expect(i18n.t('desktop:lock.idleWarning', { s: 12 })).toBe('No activity — the app locks in 12\u00a0s');
    expect(i18n.t('desktop:lock.idleWarning', { s: '<b>&</b>' })).toContain('<b>&</b>');
    expect(i18n.t('no.such.key')).toBe('no.such.key');
    i18n.addResource('en-EN', 'translation', 'only.en2', 'English only');
    await i18n.changeLanguage('tr-TR');
    expect(i18n.t('only.en2')).toBe('English only');
  });

  it('a saved code wins; other stored values are ignored', async () => {
    stored.set('language', 'ru-RU');
    const seen: string[] = [];
    texts.subscribeLanguagePreference((p) => seen.push(p));
    await texts.loadSavedLanguage();
    expect(texts.i18n.language).toBe('ru-RU');
    expect(texts.getLanguagePreference()).toBe('ru-RU');
    expect(seen).toEqual(['ru-RU']);

    stored.set('language', 'de-DE');
    await texts.setLanguagePreference('system');
    await texts.loadSavedLanguage();
    expect(texts.i18n.language).toBe('pl-PL');
  });

  it('choosing system removes the stored key and returns to the detected language', async () => {
    await texts.setLanguagePreference('tr-TR');
    expect(stored.get('language')).toBe('tr-TR');
    expect(texts.i18n.language).toBe('tr-TR');
    await texts.setLanguagePreference('system');
    expect(stored.has('language')).toBe(false);
    expect(texts.i18n.language).toBe('pl-PL');
    expect(texts.getLanguagePreference()).toBe('system');
  });

  it('a number and its unit never part; other words after a number still may', async () => {
    const { i18n, keepUnitsTogether } = texts;
    await i18n.changeLanguage('ru-RU');
    expect(i18n.t('withdraw.confirm.rotates')).toMatch(/30\u00a0с$/);
    await i18n.changeLanguage('tr-TR');
    expect(i18n.t('withdraw.confirm.rotates')).toContain('30\u00a0saniyede');
    const cases: [string, string][] = [
      ['every 30 s', 'every 30\u00a0s'],
      ["her 30 sn'de", "her 30\u00a0sn'de"],
      ['5 dakika sonra', '5\u00a0dakika sonra'],
      ['за 5 мин.', 'за 5\u00a0мин.'],
      ['co 24 godz.', 'co 24\u00a0godz.'],
      ['in 5 minutes', 'in 5 minutes'],
      ['+42.5 TRX was credited', '+42.5 TRX was credited'],
      ['1 sol', '1 sol'],
    ];
    for (const [from, to] of cases) expect(keepUnitsTogether(from), from).toBe(to);
  });

  it('unreadable storage keeps the detected language', async () => {
    const storage = await import('../storage');
    storage.setStorageBackend({
      getItem: async () => {
        throw new Error('kv');
      },
      setItem: async () => undefined,
      removeItem: async () => undefined,
    });
    await texts.loadSavedLanguage();
    expect(texts.i18n.language).toBe('pl-PL');
    expect(texts.getLanguagePreference()).toBe('system');
  });
});
