import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { applySessionState, initialAuthState } from '../../data/auth/authSlice';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { removeDevice, switchTwoFactor } from './securityActions';

// Backend answers by path: a value answers 200, an Error-free object with `kind` fails the call
// (a lost answer is a network failure, a refusal an http one), a function answers by hand.
type Answer = unknown | (() => unknown);
const LOST = { kind: 'network', codes: [], message: 'request' };
const refusal = (status: number, code: string) => ({ kind: 'http', status, codes: [code], data: { errors: [code] }, message: `http ${status}` });

let ipc: FakeIpc;
let answers: Record<string, Answer[]>;

function answerFor(path: string): unknown {
  const queue = answers[path];
  if (!queue || queue.length === 0) throw new Error(`no answer for ${path}`);
  const next = queue.shift();
  return typeof next === 'function' ? (next as () => unknown)() : next;
}

beforeEach(() => {
  answers = {};
  ipc = createFakeIpc({
    api_call: async (args) => {
      const req = args.req as { method: string; path: string };
      const answer = await answerFor(`${req.method} ${req.path}`);
      if (answer && typeof answer === 'object' && 'kind' in answer) throw answer;
      return { status: 200, data: answer, headers: {} };
    },
    vault_registration: () => ({ deviceUid: 'THIS', email: 'a@x.io' }),
    vault_clear_device: () => null,
    auth_logout: () => null,
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const signedIn = (uid = 'A') =>
  createAppStore({ auth: { ...initialAuthState, isAuthenticated: true, deviceRegistered: true, user: { uid, email: `${uid}@x.io`, csrf_token: '', otp: true } } });
const sent = (cmd: string) => ipc.calls.filter(([c]) => c === cmd);
const apiPaths = () => sent('api_call').map(([, a]) => `${(a.req as { method: string }).method} ${(a.req as { path: string }).path}`);

describe('turning two-factor on or off', () => {
  const DISABLE = 'POST /barong/resource/otp/disable';
  const ENABLE = 'POST /barong/resource/otp/enable';
  const PROFILE = 'GET /barong/resource/users/me';
  const DEVICES = 'GET /barong/resource/devices';

  it.each([
    // A lost answer or a 5xx is no verdict: the profile says what holds.
    { name: 'off, answer lost, the backend switched it', on: false, answer: LOST, profile: { uid: 'A', otp: false }, outcome: 'done' },
    { name: 'off, answer lost, nothing changed', on: false, answer: LOST, profile: { uid: 'A', otp: true }, outcome: 'unchanged' },
    { name: 'on, 502, the backend switched it', on: true, answer: refusal(502, 'server.error'), profile: { uid: 'A', otp: true }, outcome: 'done' },
    // The retry of a switch whose answer was lost: refused as already done, which it is.
    { name: 'on, already enabled', on: true, answer: refusal(422, 'resource.user.otp_already_enabled'), profile: { uid: 'A', otp: true }, outcome: 'done' },
    { name: 'on, answer lost, the profile unreadable', on: true, answer: LOST, profile: LOST, outcome: 'unknown' },
    // Only the backend's own refusal of the code is a wrong code; nothing is read again.
    { name: 'off, wrong code', on: false, answer: refusal(422, 'resource.user.invalid_otp'), profile: undefined, outcome: 'refused' },
  ])('$name: $outcome', async ({ on, answer, profile, outcome }) => {
    const store = signedIn();
    answers[on ? ENABLE : DISABLE] = [answer];
    if (profile !== undefined) answers[PROFILE] = [profile];
    answers[DEVICES] = [[]];
    const result = await store.dispatch(switchTwoFactor({ on, code: '123456' })).unwrap();
    expect(result).toBe(outcome);
    expect(apiPaths().includes(PROFILE)).toBe(profile !== undefined);
    if (outcome === 'done') expect(store.getState().profile.userProfile?.otp).toBe(on);
  });

  it('off, with the answer lost: the device the backend revoked with it is forgotten here', async () => {
    const store = signedIn();
    answers[DISABLE] = [LOST];
    answers[PROFILE] = [{ uid: 'A', otp: false }];
    answers[DEVICES] = [[{ device_uid: 'PHONE' }]];
    expect(await store.dispatch(switchTwoFactor({ on: false, code: '123456' })).unwrap()).toBe('done');
    expect(sent('vault_clear_device')).toHaveLength(1);
    expect(store.getState().auth.deviceRegistered).toBe(false);
  });

  it('an answer that arrives after the session ended does nothing', async () => {
    const store = signedIn();
    let release!: () => void;
    answers[DISABLE] = [() => new Promise((resolve) => (release = () => resolve({})))];
    const running = store.dispatch(switchTwoFactor({ on: false, code: '123456' }));
    await flush();
    store.dispatch(applySessionState({ status: 'locked', uid: 'A', email: 'A@x.io', deviceRegistered: true, bioUnlock: false }));
    release();
    expect(await running.unwrap()).toBe('stale');
    expect(apiPaths()).toEqual([DISABLE]);
    expect(sent('vault_clear_device')).toHaveLength(0);
  });
});

describe('removing a device', () => {
  const DELETE_THIS = 'DELETE /barong/resource/devices/THIS';
  const DEVICES = 'GET /barong/resource/devices';

  it.each([
    // The removal happened though its answer was lost: the list no longer has the device.
    { name: 'this computer, answer lost, gone from the list', answer: LOST, list: [{ device_uid: 'PHONE' }], outcome: 'removedThis' },
    { name: 'this computer, answer lost, still listed', answer: LOST, list: [{ device_uid: 'THIS' }], outcome: 'failed' },
    { name: 'this computer, answer lost, list unreadable', answer: LOST, list: LOST, outcome: 'unknown' },
    // The retry after a lost answer: the backend no longer knows the device.
    { name: 'this computer, already gone', answer: refusal(404, 'resource.device.not_found'), list: undefined, outcome: 'removedThis' },
    { name: 'this computer, refused', answer: refusal(422, 'resource.device.cannot_remove'), list: undefined, outcome: 'failed' },
  ])('$name: $outcome', async ({ answer, list, outcome }) => {
    const store = signedIn();
    answers[DELETE_THIS] = [answer];
    if (list !== undefined) answers[DEVICES] = [list];
    expect(await store.dispatch(removeDevice({ uid: 'THIS', thisComputer: true })).unwrap()).toBe(outcome);
    const removed = outcome === 'removedThis';
    expect(sent('vault_clear_device')).toHaveLength(removed ? 1 : 0);
    expect(sent('auth_logout')).toHaveLength(removed ? 1 : 0);
    expect(store.getState().auth.deviceRegistered).toBe(!removed);
  });

  it("the first user's late answer does not sign out the second", async () => {
    const store = signedIn('A');
    let release!: () => void;
    answers[DELETE_THIS] = [() => new Promise((resolve) => (release = () => resolve({})))];
    const running = store.dispatch(removeDevice({ uid: 'THIS', thisComputer: true }));
    await flush();
    store.dispatch(applySessionState({ status: 'locked', uid: 'A', email: 'A@x.io', deviceRegistered: true, bioUnlock: false }));
    store.dispatch(applySessionState({ status: 'none', deviceRegistered: true, bioUnlock: false }));
    store.dispatch(applySessionState({ status: 'active', uid: 'B', email: 'B@x.io', deviceRegistered: false, bioUnlock: false }));
    release();
    expect(await running.unwrap()).toBe('stale');
    expect(sent('auth_logout')).toHaveLength(0);
    expect(sent('vault_clear_device')).toHaveLength(0);
    expect(store.getState().auth).toMatchObject({ isAuthenticated: true, user: { uid: 'B' } });
  });
});
