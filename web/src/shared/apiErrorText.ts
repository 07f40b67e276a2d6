// Turns the backend's error codes (or a failure message) into a text for the user.
import { i18n } from './i18n';

export function apiErrorText(value: unknown, fallbackKey: string): string {
  const text = value === null || value === undefined ? '' : String(value);
  if (!text.trim()) return i18n.t(fallbackKey);
  for (const raw of text.split(',')) {
    const part = raw.trim();
    if (!part) continue;
    for (const key of [`desktop:errors.api.${part}`, `errors.api.${part}`]) {
      if (i18n.exists(key)) return i18n.t(key);
    }
  }
  const lower = text.toLowerCase();
  if (/timeout|timed out/.test(lower)) return i18n.t('desktop:errors.timeout');
  if (/network|fetch|connect|dns|tls|certificate/.test(lower)) return i18n.t('desktop:errors.network');
  if (/\b5\d\d\b|bad gateway|service unavailable/.test(lower)) return i18n.t('desktop:errors.server');
  return i18n.t(fallbackKey);
}
