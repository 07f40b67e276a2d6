import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import en from '../../shared/i18n/locales/en-EN/translation.json';
import {
  EMAIL_PATTERN,
  attemptsLeft,
  formatCountdown,
  maskEmail,
  passwordHint,
  passwordStrength,
  postLoginRoute,
  unlockOutcome,
} from './rules';

describe('password rules and strength', () => {
  it.each([
    ['', 0, 'length'],
    ['abc', 0, 'length'],
    ['abcdefgh', 1, 'upper'],
    ['Abcdefgh', 2, 'number'],
    ['Abcdefg1', 3, 'special'],
    ['Abcdefg1!', 4, null],
    // Turkish letters are letters: upper-case ones count as upper, none counts as special.
    ['ŞİFRELER', 2, 'number'],
    ['çğıöşüab', 1, 'upper'],
    ['abcdefgğ1', 2, 'upper'],
    // Anything outside the two alphabets and digits is special, a space and é included.
    ['Abcdefé1', 4, null],
    ['Abc def1', 4, null],
    // Length counts characters, not UTF-16 units.
    ['😀😀😀😀', 1, 'length'],
    ['A1!😀😀😀😀x', 4, null],
  ])('%j passes %i rules, first missing %s', (password, passed, missing) => {
    expect(passwordStrength(password)).toMatchObject({ passed, missing });
  });

  const t = i18next.createInstance();
  t.init({ lng: 'en', resources: { en: { translation: en } }, initAsync: false, interpolation: { escapeValue: false }, showSupportNotice: false });

  it.each([
    ['abc', 'Very weak 0/4 · missing 8+ characters'],
    ['abcdefgh', 'Weak 1/4 · missing uppercase'],
    ['Abcdefgh', 'Fair 2/4 · missing number'],
    ['Abcdefg1', 'Good 3/4 · missing special character'],
    ['Abcdefg1!', 'Strong 4/4 · 8+ characters · uppercase · number · special character'],
  ])('hint of %j reads %j', (password, hint) => {
    expect(passwordHint(t.t.bind(t) as never, password)).toBe(hint);
  });
});

describe('EMAIL_PATTERN', () => {
  it.each([
    ['a@b.co', true],
    ['first.last+tag@mail.example.com', true],
    ['a@b', false],
    ['a b@c.de', false],
    ['@b.co', false],
    ['a@@b.co', false],
    ['a@b.co ', false],
  ])('%j valid: %s', (email, valid) => {
    expect(EMAIL_PATTERN.test(email)).toBe(valid);
  });
});

describe('postLoginRoute', () => {
  it.each([
    [true, true, '/home'],
    [true, false, '/home'],
    [false, true, '/device-register'],
    [null, true, '/device-register'],
    [false, false, '/home'],
    [null, undefined, '/home'],
  ])('registered %s, 2FA %s → %s', (deviceRegistered, otp, route) => {
    expect(postLoginRoute({ deviceRegistered, otp })).toBe(route);
  });
});

describe('unlock rejections', () => {
  it.each([
    ['device_login.transient', 'transient'],
    ['identity.session.deleted', 'deleted'],
    ['identity.session.device.revoked', 'wiped'],
    ['identity.session.device.invalid_params', 'wiped'],
    ['identity.session.device.invalid_pin', 'failed'],
    ['resource.device.revoked', 'failed'],
    ['Device login failed', 'failed'],
  ])('%s → %s', (code, outcome) => {
    expect(unlockOutcome(code)).toBe(outcome);
  });

  it('counts attempts down to 0 and no further', () => {
    expect([0, 1, 4, 5, 6].map(attemptsLeft)).toEqual([5, 4, 1, 0, 0]);
  });
});

describe('small formats', () => {
  it.each([
    [60, '1:00'],
    [59, '0:59'],
    [5, '0:05'],
    [0, '0:00'],
    [-3, '0:00'],
  ])('count-down %i reads %s', (s, text) => {
    expect(formatCountdown(s)).toBe(text);
  });

  it.each([
    ['ayse@example.com', 'a•••@example.com'],
    ['a@b.co', 'a•••@b.co'],
    ['no-address', null],
    ['', null],
    [null, null],
  ])('mask of %j is %j', (email, masked) => {
    expect(maskEmail(email)).toBe(masked);
  });
});
