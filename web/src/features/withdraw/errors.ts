// Classification of failed sends and their user-facing texts.
import { isApiRequestError } from '../../api/client';

export const UNEXPECTED_ERROR = 'An unexpected error occurred';
export const OUTCOME_UNKNOWN = 'withdraw.outcome_unknown';
export const RATE_LIMITED = 'withdraw.rate_limited';
export const WITHDRAW_HOLD = 'authz.withdraw_hold';
export const OTP_REQUIRED = 'authz.otp_required';
export const CREATE_ERROR = 'account.withdraw.create_error';

export interface HoldError {
  message: typeof WITHDRAW_HOLD;
  until: string | null;
}

export type WithdrawErrorClass = string | HoldError;

export const isHoldError = (value: unknown): value is HoldError =>
  typeof value === 'object' && value !== null && (value as HoldError).message === WITHDRAW_HOLD && 'until' in value;

function codesOf(error: unknown): string[] {
  if (isApiRequestError(error)) return (error.apiErrorCodes ?? []).map(String);
  const codes = (error as { apiErrorCodes?: unknown } | null)?.apiErrorCodes;
  return Array.isArray(codes) ? codes.map(String) : [];
}

function statusOf(error: unknown): number | null {
  const status = (error as { response?: { status?: unknown } } | null)?.response?.status;
  return typeof status === 'number' && Number.isFinite(status) ? status : null;
}

function untilOf(error: unknown): string | null {
  const data = (error as { response?: { data?: unknown } } | null)?.response?.data;
  const until = typeof data === 'object' && data !== null ? (data as { until?: unknown }).until : undefined;
  if (typeof until !== 'string') return null;
  return until.trim() || null;
}

export function classifyWithdrawError(error: unknown): WithdrawErrorClass {
  const codes = codesOf(error);
  const status = statusOf(error);
  if (codes.length === 0) {
    if (status === 429) return RATE_LIMITED;
    if (status === null || status >= 500) return OUTCOME_UNKNOWN;
  }
  if (codes[0] === WITHDRAW_HOLD) return { message: WITHDRAW_HOLD, until: untilOf(error) };
  if (codes[0]) return codes[0];
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : UNEXPECTED_ERROR;
}

// Each known code and the key of its text; the aliases share their main code's text.
const TEXT_KEYS: Record<string, string> = {
  'account.withdraw.invalid_otp': 'errors.api.account.withdraw.invalid_otp',
  'account.withdraw.non_integer_otp': 'errors.api.account.withdraw.invalid_otp',
  'account.withdraw.insufficient_balance': 'errors.api.account.withdraw.insufficient_balance',
  'account.withdraw.invalid_amount': 'errors.api.account.withdraw.invalid_amount',
  'account.withdraw.non_decimal_amount': 'errors.api.account.withdraw.invalid_amount',
  'account.withdraw.non_positive_amount': 'errors.api.account.withdraw.invalid_amount',
  'account.withdraw.not_permitted': 'errors.api.account.withdraw.not_permitted',
  'account.withdraw.create_error': 'errors.api.account.withdraw.create_error',
  'account.currency.withdrawal_disabled': 'errors.api.account.currency.withdrawal_disabled',
  'account.currency.doesnt_exist': 'errors.api.account.currency.doesnt_exist',
  'account.beneficiary.duplicate_address': 'errors.api.account.beneficiary.duplicate_address',
  'account.beneficiary.invalid_state_for_withdrawal': 'errors.api.account.beneficiary.invalid_state_for_withdrawal',
  'account.beneficiary.doesnt_exist': 'errors.api.account.beneficiary.doesnt_exist',
  'account.beneficiary.failed_to_create': 'errors.api.account.beneficiary.failed_to_create',
  'account.beneficiary.missing_address_in_data': 'errors.api.account.beneficiary.failed_to_create',
  'account.withdraw.too_long_note': 'errors.api.account.withdraw.too_long_note',
  'account.beneficiary.too_long_name': 'errors.api.account.beneficiary.too_long_name',
  [RATE_LIMITED]: 'withdraw.errors.rateLimited',
  [OTP_REQUIRED]: 'withdraw.errors.otpRequired',
  [WITHDRAW_HOLD]: 'withdraw.errors.withdrawHoldNoTime',
};

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export function withdrawErrorText(error: unknown, t: Translate, fallbackKey = 'withdraw.errors.failedToSubmit'): string {
  const message = typeof error === 'string' ? error : (error as { message?: unknown } | null)?.message;
  const key = typeof message === 'string' && Object.hasOwn(TEXT_KEYS, message) ? TEXT_KEYS[message] : fallbackKey;
  return t(key);
}
