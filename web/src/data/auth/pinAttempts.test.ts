import { describe, expect, it } from 'vitest';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc } from '../../test/fakeIpc';
import { readOtherAccountRegistration } from './authSlice';
import { readPinAttemptsLeft } from './pinAttempts';

// What the core answers about this computer's registration, and what the page makes of it: a
// number only from a count the core knows.
describe('the attempts left and another account on this computer', () => {
  it.each([
    ['a fresh registration', { deviceUid: 'D1', email: 'a@b.c', pinFailures: 0 }, 5, false],
    ['four wrong PINs', { deviceUid: 'D1', email: 'a@b.c', pinFailures: 4 }, 1, false],
    ['past the limit', { deviceUid: 'D1', email: 'a@b.c', pinFailures: 7 }, 0, false],
    ['a count the core does not know', { deviceUid: 'D1', email: 'a@b.c', pinFailures: null }, null, false],
    ['a registration of an older core', { deviceUid: 'D1', email: 'a@b.c' }, null, false],
    ['a count that is no count', { deviceUid: 'D1', email: 'a@b.c', pinFailures: 1.5 }, null, false],
    ["another account's registration", { otherAccount: true }, null, true],
    ['no registration', null, null, false],
  ])('%s', async (_name, answer, left, other) => {
    installFakeIpc(createFakeIpc({ vault_registration: () => answer }));
    setBridge(createDesktopBridge());
    expect(await readPinAttemptsLeft()).toBe(left);
    expect(await readOtherAccountRegistration()).toBe(other);
  });
});
