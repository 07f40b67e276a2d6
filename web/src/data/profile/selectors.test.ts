import { describe, expect, it } from 'vitest';
import { selectTwoFactorOn } from './selectors';

describe('selectTwoFactorOn', () => {
  const state = (user: object | null, userProfile: object | null) => ({ auth: { user }, profile: { userProfile } }) as never;
  it.each([
    ['profile of this user', { uid: 'U1', otp: false }, { uid: 'U1', otp: true }, true],
    ['profile without uid', { uid: 'U1', otp: false }, { otp: true }, true],
    ['profile of another user', { uid: 'U1', otp: false }, { uid: 'U2', otp: true }, false],
    ['no profile answer', { uid: 'U1', otp: true }, { uid: 'U1' }, true],
    ['nothing known', { uid: 'U1' }, null, null],
  ])('%s', (_name, user, profile, expected) => {
    expect(selectTwoFactorOn(state(user, profile))).toBe(expected);
  });
});
