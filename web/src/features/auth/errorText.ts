// Backend codes of the auth screens as user texts.
import { i18n } from '../../app/i18n';

export function apiErrorText(value: string | null | undefined, fallbackKey: string): string {
  const text = String(value ?? '');
  if (!text) return i18n.t(fallbackKey);
  for (const raw of text.split(',')) {
    const part = raw.trim();
    if (!part) continue;
    if (i18n.exists(`desktop:errors.api.${part}`)) return i18n.t(`desktop:errors.api.${part}`);
    if (i18n.exists(`errors.api.${part}`)) return i18n.t(`errors.api.${part}`);
  }
  const lower = text.toLowerCase();
  if (/timeout|timed out/.test(lower)) return i18n.t('desktop:errors.timeout');
  if (/network|fetch|connect|dns|tls|certificate/.test(lower)) return i18n.t('desktop:errors.network');
  if (/\b5\d\d\b|bad gateway|service unavailable/.test(lower)) return i18n.t('desktop:errors.server');
  return i18n.t(fallbackKey);
}
