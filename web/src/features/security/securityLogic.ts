// Password rules and failure reasons of the password change, and how sessions are labelled.
import { ApiRequestError } from '../../api/client';

export interface PasswordRuleState {
  length: boolean;
  case: boolean;
  number: boolean;
  special: boolean;
}

export const PASSWORD_RULES = ['length', 'case', 'number', 'special'] as const;

const UPPER = /[A-ZÇĞİÖŞÜ]/u;
const LOWER = /[a-zçğıöşü]/u;
const PLAIN = /^[A-Za-z0-9ÇĞİÖŞÜçğıöşü]$/u;

export function passwordRuleState(password: string): PasswordRuleState {
  const chars = [...password];
  return {
    length: chars.length >= 8,
    case: UPPER.test(password) && LOWER.test(password),
    number: /[0-9]/.test(password),
    special: chars.some((c) => !PLAIN.test(c)),
  };
}

export type PasswordField = 'current' | 'next' | 'confirm' | 'otp';

export interface PasswordChangeInput {
  current: string;
  next: string;
  confirm: string;
  otp?: string;
}

export interface PasswordChangeCheck {
  errors: Partial<Record<PasswordField, 'sameAsCurrent' | 'mismatch'>>;
  canSubmit: boolean;
}

export function validatePasswordChange({ current, next, confirm, otp }: PasswordChangeInput): PasswordChangeCheck {
  const errors: PasswordChangeCheck['errors'] = {};
  if (next !== '' && next === current) errors.next = 'sameAsCurrent';
  const stillTyping = confirm.length < next.length && next.startsWith(confirm);
  if (confirm !== '' && confirm !== next && !stillTyping) errors.confirm = 'mismatch';
  const rules = passwordRuleState(next);
  const canSubmit =
    current !== '' &&
    PASSWORD_RULES.every((r) => rules[r]) &&
    next !== current &&
    confirm === next &&
    (otp === undefined || /^\d{6}$/.test(otp));
  return { errors, canSubmit };
}

export type PasswordChangeReason =
  | 'wrongCurrent'
  | 'wrongCurrentMaybeChanged'
  | 'sameAsCurrent'
  | 'mismatch'
  | 'weak'
  | 'tooLong'
  | 'requirements'
  | 'otpRequired'
  | 'otpInvalid'
  | 'otpRetry'
  | 'otpTooMany'
  | 'tooMany'
  | 'network'
  | 'unknownOutcome'
  | 'unknown';

const FIELD_OF: Record<PasswordChangeReason, PasswordField | null> = {
  wrongCurrent: 'current',
  wrongCurrentMaybeChanged: 'current',
  sameAsCurrent: 'next',
  mismatch: 'confirm',
  weak: 'next',
  tooLong: 'next',
  requirements: 'next',
  otpRequired: 'otp',
  otpInvalid: 'otp',
  otpRetry: 'otp',
  otpTooMany: 'otp',
  tooMany: null,
  network: null,
  unknownOutcome: null,
  unknown: null,
};

export function classifyPasswordChangeError(failure: unknown): { reason: PasswordChangeReason; field: PasswordField | null } {
  let codes: string[] = [];
  let status: number | undefined;
  let timedOut = false;
  if (failure instanceof ApiRequestError) {
    codes = failure.apiErrorCodes ?? [];
    if (codes.length === 0) {
      const errors = (failure.response?.data as { errors?: unknown } | undefined)?.errors;
      if (Array.isArray(errors)) codes = errors.filter((c): c is string => typeof c === 'string');
    }
    status = failure.response?.status;
    timedOut = status === undefined && (failure.code === 'ECONNABORTED' || failure.code === 'ETIMEDOUT');
  }
  const has = (code: string) => codes.includes(code);
  let reason: PasswordChangeReason;
  if (has('resource.password.prev_pass_not_correct')) reason = 'wrongCurrent';
  else if (has('resource.password.no_change_provided')) reason = 'sameAsCurrent';
  else if (has('resource.password.doesnt_match')) reason = 'mismatch';
  else if (has('password.weak')) reason = 'weak';
  else if (has('password.too_long')) reason = 'tooLong';
  else if (codes.some((c) => c.startsWith('password.'))) reason = 'requirements';
  else if (has('resource.user.missing_otp_code') || has('resource.user.empty_otp_code')) reason = 'otpRequired';
  else if (has('resource.user.invalid_otp')) reason = 'otpInvalid';
  else if (has('totp.error')) reason = 'otpRetry';
  else if (has('resource.user.too_many_otp_attempts')) reason = 'otpTooMany';
  else if (status === 429) reason = 'tooMany';
  else if (status === undefined) reason = timedOut ? 'unknownOutcome' : 'network';
  // A 5xx is no verdict: the backend may have changed the password before the answer was lost.
  else if (status >= 500) reason = 'unknownOutcome';
  else reason = 'unknown';
  return { reason, field: FIELD_OF[reason] };
}

// Failures after which the password may have changed all the same: the request may have reached
// the backend and its answer was lost.
export function mayHaveChanged(reason: PasswordChangeReason): boolean {
  return reason === 'unknownOutcome' || reason === 'network';
}

export function fieldOfReason(reason: PasswordChangeReason): PasswordField | null {
  return FIELD_OF[reason];
}

export type ClientIcon = 'monitor' | 'smartphone';

export interface ClientNames {
  app: string;
  appClient: string;
  unknown: string;
}

export function sessionClientLabel(userAgent: string | null | undefined, names: ClientNames): { label: string; icon: ClientIcon } {
  const ua = typeof userAgent === 'string' ? userAgent : '';
  if (ua.startsWith('VorloWallet-Desktop')) {
    const lower = ua.toLowerCase();
    const os = lower.includes('windows') ? 'Windows' : lower.includes('darwin') || lower.includes('mac') ? 'macOS' : lower.includes('linux') ? 'Linux' : '';
    return { label: os ? `${names.app} · ${os}` : names.app, icon: 'monitor' };
  }
  const lower = ua.toLowerCase();
  if (!lower) return { label: names.unknown, icon: 'monitor' };
  if (['vorlowallet', 'vorlo wallet', 'okhttp', 'cfnetwork', 'expo'].some((m) => lower.includes(m))) {
    return { label: names.appClient, icon: 'smartphone' };
  }
  const browser = lower.includes('edg/')
    ? 'Edge'
    : lower.includes('chrome/')
      ? 'Chrome'
      : lower.includes('firefox/')
        ? 'Firefox'
        : lower.includes('safari/')
          ? 'Safari'
          : lower.includes('opera') || lower.includes('opr/')
            ? 'Opera'
            : names.unknown;
  const mobile = ['iphone', 'android', 'mobile'].some((m) => lower.includes(m));
  return { label: browser, icon: mobile ? 'smartphone' : 'monitor' };
}

export function maskIp(address: string | null | undefined): string {
  if (!address) return '—';
  if (address.includes(':')) return `${address.split(':').slice(0, 2).join(':')}:•:•`;
  const parts = address.split('.');
  if (parts.length === 4) return `${parts[0]}.${parts[1]}.•.•`;
  return address;
}

export type DeviceIcon = 'tablet' | 'smartphone' | 'monitor';

export function deviceIcon(platform: unknown, name: unknown): DeviceIcon {
  const text = `${typeof platform === 'string' ? platform : ''} ${typeof name === 'string' ? name : ''}`.toLowerCase();
  if (text.includes('ipad') || text.includes('tablet')) return 'tablet';
  if (['ios', 'iphone', 'android', 'phone'].some((m) => text.includes(m))) return 'smartphone';
  return 'monitor';
}

// Sessions a sign-out of the others closed. Removed devices are not sessions: counting them too
// would report more closed sessions than there were.
export function revokedSessionCount(answer: unknown): number {
  const value = (typeof answer === 'object' && answer !== null ? answer : {}) as { revoked_sessions?: unknown };
  const n = value.revoked_sessions;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

// Sessions the sign-out of the others will close: every session but this one.
export function otherSessionCount(sessions: readonly { current?: unknown }[]): number {
  return sessions.filter((s) => s.current !== true).length;
}
