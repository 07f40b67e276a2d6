// Classification of failed sends and their user-facing texts.
import { isApiRequestError } from '../../api/client';

// The backend's (and this flow's own) error codes: compared in code, not text keys.
export const CODES = {
  invalidOtp: 'account.withdraw.invalid_otp',
  nonIntegerOtp: 'account.withdraw.non_integer_otp',
  insufficientBalance: 'account.withdraw.insufficient_balance',
  invalidAmount: 'account.withdraw.invalid_amount',
  nonDecimalAmount: 'account.withdraw.non_decimal_amount',
  nonPositiveAmount: 'account.withdraw.non_positive_amount',
  notPermitted: 'account.withdraw.not_permitted',
  createError: 'account.withdraw.create_error',
  withdrawalDisabled: 'account.currency.withdrawal_disabled',
  currencyMissing: 'account.currency.doesnt_exist',
  duplicateAddress: 'account.beneficiary.duplicate_address',
  notReady: 'account.beneficiary.invalid_state_for_withdrawal',
  beneficiaryMissing: 'account.beneficiary.doesnt_exist',
  saveFailed: 'account.beneficiary.failed_to_create',
  addressMissing: 'account.beneficiary.missing_address_in_data',
  noteTooLong: 'account.withdraw.too_long_note',
  nameTooLong: 'account.beneficiary.too_long_name',
  rateLimited: 'withdraw.rate_limited',
  outcomeUnknown: 'withdraw.outcome_unknown',
  otpRequired: 'authz.otp_required',
  withdrawHold: 'authz.withdraw_hold',
} as const;

export const UNEXPECTED_ERROR = 'An unexpected error occurred';
export const OUTCOME_UNKNOWN = CODES.outcomeUnknown;
export const RATE_LIMITED = CODES.rateLimited;
export const WITHDRAW_HOLD = CODES.withdrawHold;
export const OTP_REQUIRED = CODES.otpRequired;
export const CREATE_ERROR = CODES.createError;

// Codes that say the backend may or may not have booked it: the history decides, never a retry.
// A key mismatch means the backend already holds the key, so the earlier request did arrive.
const UNCERTAIN_ENDINGS = ['ledger_ambiguous', 'outcome_unknown'];
export const KEY_MISMATCH = 'request.idempotency_key_mismatch';

export function isUncertainCode(code: string): boolean {
  const last = code.slice(code.lastIndexOf('.') + 1);
  return UNCERTAIN_ENDINGS.includes(last) || code === KEY_MISMATCH;
}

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

// The withdrawal service's own refusal: one of its codes (or its two gates) on a 4xx answer. Only
// such an answer says the send was not booked.
const isServiceCode = (code: string) => code.startsWith('account.') || code === OTP_REQUIRED || code === WITHDRAW_HOLD;

// A 5xx, whatever codes it carries, and any answer that is not the service's own refusal (a
// gateway's, a proxy's, a lost one) may come after the withdrawal was booked: its outcome is unknown.
export function classifyWithdrawError(error: unknown): WithdrawErrorClass {
  const codes = codesOf(error);
  const status = statusOf(error);
  if (status === null || status >= 500) return OUTCOME_UNKNOWN;
  const first = codes[0] ?? '';
  if (first === WITHDRAW_HOLD) return { message: WITHDRAW_HOLD, until: untilOf(error) };
  if (isServiceCode(first) || isUncertainCode(first)) return first;
  if (status === 429) return RATE_LIMITED;
  return OUTCOME_UNKNOWN;
}

// Each known code and the key of its text; the aliases share their main code's text.
const api = (code: string) => `errors.api.${code}`;
const TEXT_KEYS: Record<string, string> = {
  [CODES.invalidOtp]: api(CODES.invalidOtp),
  [CODES.nonIntegerOtp]: api(CODES.invalidOtp),
  [CODES.insufficientBalance]: api(CODES.insufficientBalance),
  [CODES.invalidAmount]: api(CODES.invalidAmount),
  [CODES.nonDecimalAmount]: api(CODES.invalidAmount),
  [CODES.nonPositiveAmount]: api(CODES.invalidAmount),
  [CODES.notPermitted]: api(CODES.notPermitted),
  [CODES.createError]: api(CODES.createError),
  [CODES.withdrawalDisabled]: api(CODES.withdrawalDisabled),
  [CODES.currencyMissing]: api(CODES.currencyMissing),
  [CODES.duplicateAddress]: api(CODES.duplicateAddress),
  [CODES.notReady]: api(CODES.notReady),
  [CODES.beneficiaryMissing]: api(CODES.beneficiaryMissing),
  [CODES.saveFailed]: api(CODES.saveFailed),
  [CODES.addressMissing]: api(CODES.saveFailed),
  [CODES.noteTooLong]: api(CODES.noteTooLong),
  [CODES.nameTooLong]: api(CODES.nameTooLong),
  [CODES.rateLimited]: 'withdraw.errors.rateLimited',
  [CODES.otpRequired]: 'withdraw.errors.otpRequired',
  [CODES.withdrawHold]: 'withdraw.errors.withdrawHoldNoTime',
};

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export function withdrawErrorText(error: unknown, t: Translate, fallbackKey = 'withdraw.errors.failedToSubmit'): string {
  const message = typeof error === 'string' ? error : (error as { message?: unknown } | null)?.message;
  const key = typeof message === 'string' && Object.hasOwn(TEXT_KEYS, message) ? TEXT_KEYS[message] : fallbackKey;
  return t(key);
}
