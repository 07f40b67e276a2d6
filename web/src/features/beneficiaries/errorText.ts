// The text of a failed address-book request: a refusal of the recipient checks, else the backend's
// error text, else the fallback.
import type { TFunction } from 'i18next';
import { apiErrorText } from '../../shared/apiErrorText';

export function beneficiaryErrorText(t: TFunction, error: unknown, fallbackKey: string): string {
  const code = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  if (code.startsWith('withdraw.link.')) return t(code);
  return apiErrorText(code, fallbackKey);
}
