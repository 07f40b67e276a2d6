import { beforeAll, describe, expect, it } from 'vitest';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import type { UpdateInfo } from '../../../bridge/types';
import type { UpdateState } from '../../../data/update';
import { updateStatusText } from './AboutScreen';

const info = { version: '0.9.0' } as UpdateInfo;
const failed = (message: string, installed?: boolean): UpdateState => ({ phase: 'error', message, info, installed });

// What the core answers for each kind of failure, and the reason the status line gives for it.
const FAILURES: [string, UpdateState, Record<string, string>][] = [
  [
    'a package whose signature does not verify',
    failed('update install: the signature is not a minisign signature'),
    {
      'en-EN': "Update failed: the package's signature did not check out",
      'tr-TR': 'Güncelleme başarısız: paketin imzası doğrulanamadı',
      'pl-PL': 'Aktualizacja nie powiodła się: nie udało się zweryfikować podpisu pakietu',
      'ru-RU': 'Не удалось обновить: подпись пакета не прошла проверку',
    },
  ],
  [
    'a download that fails',
    failed('update install: request to https://127.0.0.1:9/release.tar.gz timed out: 30000 ms'),
    {
      'en-EN': 'Update failed: the download did not finish',
      'tr-TR': 'Güncelleme başarısız: indirme tamamlanmadı',
      'pl-PL': 'Aktualizacja nie powiodła się: pobieranie nie zostało ukończone',
      'ru-RU': 'Не удалось обновить: загрузка не завершилась',
    },
  ],
  [
    'a download answered with an error status',
    failed('update install: Download request failed with status: 404'),
    { 'en-EN': 'Update failed: the download did not finish' },
  ],
  [
    'a package the installer refuses',
    failed('update install: the package is refused: bin/x is a link'),
    {
      'en-EN': 'Update failed: the package could not be installed',
      'ru-RU': 'Не удалось обновить: пакет не удалось установить',
    },
  ],
  [
    'an installed update whose restart fails',
    failed('restart: no such file', true),
    {
      'en-EN': 'Update failed: the app could not restart; close it and open it again',
      'pl-PL': 'Aktualizacja nie powiodła się: nie udało się ponownie uruchomić aplikacji; zamknij ją i otwórz ponownie',
    },
  ],
];

describe('the update status line', () => {
  beforeAll(async () => {
    await registerDesktopTexts();
  });

  it.each(FAILURES)('names %s in the page language, never the core text', async (_what, state, expected) => {
    for (const [language, text] of Object.entries(expected)) {
      await i18n.changeLanguage(language);
      const shown = updateStatusText(state, i18n.t.bind(i18n));
      expect(shown, language).toBe(text);
      expect(shown).not.toMatch(/update install|request to|minisign/);
    }
  });

  it('a failed check without an offer keeps the usual line', async () => {
    await i18n.changeLanguage('en-EN');
    expect(updateStatusText({ phase: 'error', message: 'updater: offline', info: null }, i18n.t.bind(i18n))).toBe(
      'Checked silently at launch and every 6 hours; installs only with your approval',
    );
  });
});
