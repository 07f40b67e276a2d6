import { describe, expect, it } from 'vitest';
import { ApiRequestError } from '../../api/client';
import {
  classifyPasswordChangeError,
  deviceIcon,
  maskIp,
  otherSessionCount,
  passwordRuleState,
  revokedSessionCount,
  sessionClientLabel,
  validatePasswordChange,
} from './securityLogic';

function failure(status: number | undefined, codes: string[], code?: string): ApiRequestError {
  const e = new ApiRequestError('x', { kind: status ? 'http' : 'timeout', codes }, { url: '/', method: 'PUT' });
  if (status !== undefined) e.response = { status, headers: {}, data: { errors: codes } };
  if (codes.length) e.apiErrorCodes = codes;
  if (code) e.code = code;
  return e;
}

describe('passwordRuleState', () => {
  it.each([
    ['Şifre123!', { length: true, case: true, number: true, special: true }],
    ['abcdef12', { length: true, case: false, number: true, special: false }],
    ['ğĞ', { length: false, case: true, number: false, special: false }],
    ['ABCDEFGH', { length: true, case: false, number: false, special: false }],
    ['aB1 cdef', { length: true, case: true, number: true, special: true }],
    ['aB1éxxxx', { length: true, case: true, number: true, special: true }],
    ['', { length: false, case: false, number: false, special: false }],
  ])('%j', (password, expected) => {
    expect(passwordRuleState(password)).toEqual(expected);
  });
});

describe('validatePasswordChange', () => {
  it.each([
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'New' }, {}, false],
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'Nex' }, { confirm: 'mismatch' }, false],
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'New-pass1x' }, { confirm: 'mismatch' }, false],
    [{ current: 'Same-pass1', next: 'Same-pass1', confirm: 'Same-pass1' }, { next: 'sameAsCurrent' }, false],
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'New-pass1' }, {}, true],
    [{ current: '', next: 'New-pass1', confirm: 'New-pass1' }, {}, false],
    [{ current: 'Old-pass1', next: 'newpass1', confirm: 'newpass1' }, {}, false],
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'New-pass1', otp: '12345' }, {}, false],
    [{ current: 'Old-pass1', next: 'New-pass1', confirm: 'New-pass1', otp: '123456' }, {}, true],
  ])('%j', (input, errors, canSubmit) => {
    expect(validatePasswordChange(input)).toEqual({ errors, canSubmit });
  });
});

describe('classifyPasswordChangeError', () => {
  it.each([
    [failure(422, ['resource.password.prev_pass_not_correct']), 'wrongCurrent', 'current'],
    [failure(422, ['resource.password.no_change_provided']), 'sameAsCurrent', 'next'],
    [failure(422, ['resource.password.doesnt_match']), 'mismatch', 'confirm'],
    [failure(422, ['password.weak', 'password.requirements']), 'weak', 'next'],
    [failure(422, ['password.too_long']), 'tooLong', 'next'],
    [failure(422, ['password.requirements']), 'requirements', 'next'],
    [failure(422, ['resource.user.missing_otp_code']), 'otpRequired', 'otp'],
    [failure(422, ['resource.user.empty_otp_code']), 'otpRequired', 'otp'],
    [failure(422, ['resource.user.invalid_otp']), 'otpInvalid', 'otp'],
    [failure(422, ['totp.error']), 'otpRetry', 'otp'],
    [failure(429, ['resource.user.too_many_otp_attempts']), 'otpTooMany', 'otp'],
    [failure(429, []), 'tooMany', null],
    [failure(undefined, [], 'ECONNABORTED'), 'unknownOutcome', null],
    [failure(undefined, []), 'network', null],
    [failure(500, []), 'unknownOutcome', null],
    [failure(502, []), 'unknownOutcome', null],
    [failure(504, []), 'unknownOutcome', null],
    [failure(409, []), 'unknown', null],
    [new Error('boom'), 'network', null],
  ])('%#: %s', (error, reason, field) => {
    expect(classifyPasswordChangeError(error)).toEqual({ reason, field });
  });

  it('reads the codes from the answer body when the error carries none', () => {
    const e = new ApiRequestError('x', { kind: 'http', codes: [] }, { url: '/', method: 'PUT' });
    e.response = { status: 422, headers: {}, data: { errors: [7, 'resource.password.doesnt_match'] } };
    expect(classifyPasswordChangeError(e).reason).toBe('mismatch');
  });
});

describe('sessionClientLabel', () => {
  const names = { app: 'Vorlo Wallet', appClient: 'Vorlo Wallet app', unknown: 'Unknown client' };
  it.each([
    ['VorloWallet-Desktop (Darwin)', 'Vorlo Wallet · macOS', 'monitor'],
    ['VorloWallet-Desktop (Linux)', 'Vorlo Wallet · Linux', 'monitor'],
    ['VorloWallet-Desktop/1.0 (Windows NT 10.0)', 'Vorlo Wallet · Windows', 'monitor'],
    ['VorloWallet-Desktop/1.0 (X11; Linux x86_64)', 'Vorlo Wallet · Linux', 'monitor'],
    ['VorloWallet-Desktop/1.0', 'Vorlo Wallet', 'monitor'],
    ['', 'Unknown client', 'monitor'],
    [null, 'Unknown client', 'monitor'],
    ['okhttp/4.9', 'Vorlo Wallet app', 'smartphone'],
    ['VorloWallet/2 CFNetwork/1400 Darwin', 'Vorlo Wallet app', 'smartphone'],
    ['Mozilla/5.0 (Windows NT 10.0) AppleWebKit Chrome/120 Safari/537 Edg/120', 'Edge', 'monitor'],
    ['Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile Safari/537', 'Chrome', 'smartphone'],
    ['Mozilla/5.0 (X11; Linux) Gecko/20100101 Firefox/121', 'Firefox', 'monitor'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17) Version/17 Mobile Safari/604', 'Safari', 'smartphone'],
    ['Opera/9.80 (Windows NT 6.1)', 'Opera', 'monitor'],
    ['curl/8.0', 'Unknown client', 'monitor'],
  ])('%j', (ua, label, icon) => {
    expect(sessionClientLabel(ua, names)).toEqual({ label, icon });
  });
});

describe('maskIp and device icons', () => {
  it.each([
    [undefined, '—'],
    ['', '—'],
    ['2001:db8:85a3::8a2e:370:7334', '2001:db8:•:•'],
    ['203.0.113.42', '203.0.•.•'],
    ['localhost', 'localhost'],
    ['10.0.1', '10.0.1'],
  ])('maskIp(%j) = %j', (ip, masked) => {
    expect(maskIp(ip)).toBe(masked);
  });

  it.each([
    ['ios', 'iPad Pro', 'tablet'],
    ['android', 'Pixel', 'smartphone'],
    ['', 'My Phone', 'smartphone'],
    ['linux', 'Work laptop', 'monitor'],
    [undefined, undefined, 'monitor'],
  ])('deviceIcon(%j, %j)', (platform, name, icon) => {
    expect(deviceIcon(platform, name)).toBe(icon);
  });
});

describe('sign-out counts', () => {
  it('counts the closed sessions, not the removed devices', () => {
    expect(revokedSessionCount({ revoked_sessions: 2, revoked_devices: 1 })).toBe(2);
    expect(revokedSessionCount({ revoked_sessions: '3' })).toBe(0);
    expect(revokedSessionCount(null)).toBe(0);
  });

  it('announces every session but the current one', () => {
    expect(otherSessionCount([{ current: true }, { current: false }, {}])).toBe(2);
  });
});
