// The text of a failed address-book request: a known API code translated, else the fallback.
import type { TFunction } from 'i18next';

export function beneficiaryErrorText(t: TFunction, error: unknown, fallbackKey: string): string {
  const code = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  if (code.startsWith('withdraw.link.')) return t(code);
  const key = `errors.api.${code}`;
  return code && /^[a-z0-9_.]+$/.test(code) && t(key, { defaultValue: '' }) ? t(key) : t(fallbackKey);
}
