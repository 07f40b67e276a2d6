// Rules of the sign-in, registration and PIN screens that hold no state of their own.
import { DEVICE_LOGIN_TRANSIENT } from '../../data/auth/authSlice';

export { PIN_ATTEMPTS, attemptsLeft } from '../../data/auth/pinAttempts';

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const PIN_LENGTH = 6;
export const MISMATCH_SHAKE_MS = 420;
export const WIPED_REDIRECT_MS = 1_200;
export const RESEND_COOLDOWN_S = 60;
export const SESSION_EXPIRY_MINUTES = 35;
export const DEVICE_NAME_MAX = 64;

export type PasswordRuleKey = 'length' | 'upper' | 'number' | 'special';

export interface PasswordRule {
  key: PasswordRuleKey;
  test(password: string): boolean;
}

export const PASSWORD_RULES: readonly PasswordRule[] = [
  { key: 'length', test: (p) => Array.from(p).length >= 8 },
  { key: 'upper', test: (p) => /[A-ZÇĞİÖŞÜ]/u.test(p) },
  { key: 'number', test: (p) => /[0-9]/.test(p) },
  { key: 'special', test: (p) => /[^A-Za-z0-9ÇĞİÖŞÜçğıöşü]/u.test(p) },
];

export const STRENGTH_LEVELS = ['none', 'weak', 'fair', 'good', 'strong'] as const;
export type StrengthLevel = (typeof STRENGTH_LEVELS)[number];

export interface PasswordStrength {
  passed: number;
  level: StrengthLevel;
  // The first rule the password fails, in rule order; null when all pass.
  missing: PasswordRuleKey | null;
}

export function passwordStrength(password: string): PasswordStrength {
  const failed = PASSWORD_RULES.filter((rule) => !rule.test(password));
  const passed = PASSWORD_RULES.length - failed.length;
  return { passed, level: STRENGTH_LEVELS[passed], missing: failed[0]?.key ?? null };
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

// "Fair 2/4 · missing number", or "Strong 4/4 · <the rules>" when all pass.
export function passwordHint(t: Translate, password: string): string {
  const { passed, level, missing } = passwordStrength(password);
  const tail = missing
    ? t('auth.register.missing', { rule: t(`auth.register.rule.${missing}`) })
    : t('auth.register.rules');
  return `${t(`auth.register.strength.${level}`)} ${passed}/${PASSWORD_RULES.length} · ${tail}`;
}

export function postLoginRoute({ deviceRegistered, otp }: { deviceRegistered: boolean | null; otp: boolean | undefined }) {
  if (deviceRegistered) return '/home' as const;
  return otp ? ('/device-register' as const) : ('/home' as const);
}

// "a•••@example.com"; null for a text that is no address.
export function maskEmail(email: string | null | undefined): string | null {
  const match = /^(.)[^@]*(@.*)$/u.exec(email ?? '');
  return match ? `${match[1]}•••${match[2]}` : null;
}

export type UnlockOutcome = 'transient' | 'deleted' | 'wiped' | 'failed';

// What a rejected PIN sign-in means for the unlock screen.
export function unlockOutcome(code: string): UnlockOutcome {
  switch (code) {
    case DEVICE_LOGIN_TRANSIENT:
      return 'transient';
    case 'identity.session.deleted':
      return 'deleted';
    case 'identity.session.device.revoked':
    case 'identity.session.device.invalid_params':
      return 'wiped';
    default:
      return 'failed';
  }
}

// "m:ss" of a count-down in whole seconds.
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}
