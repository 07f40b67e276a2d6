// How a failed deletion request ended, and what a profile request says about the account.
import { ApiRequestError } from '../../api/client';

export type DeletionOutcome =
  | 'deleted'
  | 'uncertain'
  | 'network'
  | 'unavailable'
  | 'sessionExpired'
  | 'serverBlocked'
  | 'invalidWaivedDust'
  | 'invalidPassword'
  | 'invalidOtp'
  | 'otpRequired'
  | 'otpRateLimited'
  | 'rateLimited'
  | 'unknown';

export type ProbeResult = 'alive' | 'deleted' | 'uncertain';

export const USER_NOT_ACTIVE = 'authz.user_not_active';
export const INVALID_SESSION = 'authz.invalid_session';

export interface FailureFacts {
  status: number | undefined;
  codes: string[];
  data: unknown;
}

export function failureFacts(failure: unknown): FailureFacts {
  if (!(failure instanceof ApiRequestError)) return { status: undefined, codes: [], data: undefined };
  const data = failure.response?.data;
  let codes: string[] = failure.apiErrorCodes ?? [];
  if (codes.length === 0) {
    const errors = (data as { errors?: unknown } | null | undefined)?.errors;
    if (Array.isArray(errors)) codes = errors.filter((c): c is string => typeof c === 'string');
  }
  return { status: failure.response?.status, codes, data };
}

export function classifyDeletionError(failure: unknown): DeletionOutcome {
  const { status, codes } = failureFacts(failure);
  const has = (code: string) => codes.includes(code);
  if (typeof status !== 'number') return 'uncertain';
  if (status === 503 && (has('resource.user.closure_unavailable') || has('resource.user.otp_unavailable'))) return 'unavailable';
  if (status >= 500) return 'uncertain';
  if (status === 401) return has(USER_NOT_ACTIVE) ? 'deleted' : 'sessionExpired';
  if (status === 422) {
    if (has('resource.user.closure_blocked')) return 'serverBlocked';
    if (has('resource.user.invalid_waived_dust')) return 'invalidWaivedDust';
    if (has('resource.user.invalid_password')) return 'invalidPassword';
    if (has('resource.user.invalid_otp')) return 'invalidOtp';
    if (has('resource.user.missing_otp_code') || has('resource.user.empty_otp_code')) return 'otpRequired';
    return 'unknown';
  }
  if (status === 429) return has('resource.user.too_many_otp_attempts') ? 'otpRateLimited' : 'rateLimited';
  return 'unknown';
}

export function serverBlockersOf(failure: unknown): unknown[] | undefined {
  const blockers = (failureFacts(failure).data as { blockers?: unknown } | null | undefined)?.blockers;
  return Array.isArray(blockers) ? blockers.filter((b) => typeof b === 'object' && b !== null) : undefined;
}

// Only "user not active" proves the account is gone: "invalid session" is also what any session
// that simply expired answers, so on its own it proves nothing.
export function probeResultOf(failure: unknown): ProbeResult {
  const { status, codes } = failureFacts(failure);
  return status === 401 && codes.includes(USER_NOT_ACTIVE) ? 'deleted' : 'uncertain';
}

export const UNCERTAIN_WINDOW_MS = 600_000;

export function deletionPending(uncertainAt: number | null, now: number): boolean {
  return uncertainAt !== null && now >= uncertainAt && now - uncertainAt <= UNCERTAIN_WINDOW_MS;
}
