import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import type { SessionSnapshot } from '../../bridge/types';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { updateBalances } from '../wallet/walletSlice';
import { setTheme } from '../preferences/preferencesSlice';
import { initialTradeState, setAmount, setFromCurrency, setToCurrency } from '../trade/tradeSlice';
import {
  accountDeleted,
  applySessionState,
  clearLoginCredentials,
  deviceLogin,
  initialAuthState,
  LOGIN_CREDENTIALS_TTL_MS,
  loginUser,
  registerDevice,
  verifyOTP,
} from './authSlice';

let ipc: FakeIpc;

beforeEach(() => {
  ipc = createFakeIpc();
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const snap = (status: string, extra: Partial<SessionSnapshot> = {}): SessionSnapshot => ({
  status,
  deviceRegistered: true,
  bioUnlock: false,
  ...extra,
});

describe('applySessionState', () => {
  it.each([
    ['active', { isAuthenticated: true, sessionUnlocked: true, loginStep: 'completed', emailPending: false }],
    ['pending_email', { isAuthenticated: true, sessionUnlocked: true, loginStep: 'completed', emailPending: true }],
  ])('%s signs in and takes the user from the snapshot', (status, expected) => {
    const store = createAppStore();
    store.dispatch(applySessionState(snap(status, { uid: 'U1', email: 'a@b.c', bioUnlock: true })));
    expect(store.getState().auth).toMatchObject({
      ...expected,
      user: { uid: 'U1', email: 'a@b.c', csrf_token: '' },
      deviceRegistered: true,
      biometricEnabled: true,
    });
  });

  it('locked keeps the user; none drops it', () => {
    const store = createAppStore();
    store.dispatch(applySessionState(snap('active', { uid: 'U1', email: 'a@b.c' })));
    store.dispatch({ type: 'auth/markSessionVerified' });
    expect(store.getState().auth.sessionVerified).toBe(true);
    store.dispatch(applySessionState(snap('locked')));
    expect(store.getState().auth).toMatchObject({
      isAuthenticated: false,
      sessionUnlocked: false,
      sessionVerified: false,
      loginStep: 'login',
      user: { uid: 'U1' },
    });
    store.dispatch(applySessionState(snap('none', { deviceRegistered: false })));
    expect(store.getState().auth).toMatchObject({ user: null, isAuthenticated: false, deviceRegistered: false });
    store.dispatch(applySessionState(snap('bogus')));
    expect(store.getState().auth.user).toBeNull();
  });

  it('markSessionVerified needs an authenticated session that is not logging out', () => {
    const store = createAppStore();
    store.dispatch({ type: 'auth/markSessionVerified' });
    expect(store.getState().auth.sessionVerified).toBe(false);
  });
});

describe('account data does not outlive its account', () => {
  const typeConversion = (store: ReturnType<typeof createAppStore>) => {
    store.dispatch(setFromCurrency('btc'));
    store.dispatch(setToCurrency('usdt'));
    store.dispatch(setAmount('0.5'));
  };
  const wallets = {
    wallets: [{ currency: 'btc', balance: '1', locked: '0' }],
    loading: false,
    error: null,
    lastUpdated: 1,
    balancesUnknown: false,
  };

  it.each([
    ['a sign-out', snap('none', { deviceRegistered: false })],
    ['another account', snap('active', { uid: 'U2', email: 'other@b.c' })],
  ])('after %s the wallets and the convert form are cleared and the preferences kept', (_name, next) => {
    const store = createAppStore({ wallet: wallets as never });
    store.dispatch(applySessionState(snap('active', { uid: 'U1', email: 'a@b.c' })));
    store.dispatch(setTheme('dark'));
    store.dispatch(updateBalances({ btc: { balance: '2', locked: '0' } }));
    typeConversion(store);
    expect(store.getState().wallet.wallets[0]!.balance).toBe('2');
    store.dispatch(applySessionState(next));
    expect(store.getState().wallet.wallets).toEqual([]);
    expect(store.getState().trade).toEqual(initialTradeState);
    expect(store.getState().preferences.theme).toBe('dark');
  });

  it('a lock and unlock of the same account keeps them', () => {
    const store = createAppStore({ wallet: wallets as never });
    store.dispatch(applySessionState(snap('active', { uid: 'U1', email: 'a@b.c' })));
    typeConversion(store);
    store.dispatch(applySessionState(snap('locked')));
    store.dispatch(applySessionState(snap('active', { uid: 'U1', email: 'a@b.c' })));
    expect(store.getState().wallet.wallets).toHaveLength(1);
    expect(store.getState().trade).toMatchObject({ fromCurrency: 'btc', toCurrency: 'usdt', amount: '0.5' });
  });
});

describe('auth thunks', () => {
  it('a missing one-time code moves to the code step and keeps the credentials', async () => {
    ipc.handlers.auth_login = (args) => {
      if (!args.otpCode) throw { kind: 'http', status: 401, codes: ['identity.session.missing_otp'] };
      return { uid: 'U1', email: 'a@b.c', state: 'active', level: 3, otp: true };
    };
    const store = createAppStore();
    await store.dispatch(loginUser({ email: 'a@b.c', password: 'pw' }));
    expect(store.getState().auth).toMatchObject({ loginStep: 'otp', tempEmail: 'a@b.c', tempPassword: 'pw', isAuthenticated: false });
    await store.dispatch(verifyOTP({ email: 'a@b.c', password: 'pw', otp: '123456' }));
    expect(store.getState().auth).toMatchObject({
      loginStep: 'completed',
      tempPassword: null,
      isAuthenticated: true,
      user: { uid: 'U1', otp: true, csrf_token: '' },
    });
    expect(ipc.calls.at(-1)).toEqual(['auth_login', { email: 'a@b.c', password: 'pw', otpCode: '123456' }]);
  });

  it.each([
    [{ kind: 'http', status: 401, codes: ['identity.user.invalid_credentials'] }, 'identity.user.invalid_credentials'],
    [{ kind: 'network', codes: [], message: 'connect' }, 'connect'],
    ['Command auth_login not found', 'Command auth_login not found'],
    [{ kind: 'http', status: 500 }, 'Login failed'],
  ])('a failed login stores %j as %s', async (failure, error) => {
    ipc.handlers.auth_login = () => {
      throw failure;
    };
    const store = createAppStore();
    await store.dispatch(loginUser({ email: 'a', password: 'b' }));
    expect(store.getState().auth).toMatchObject({ error, isLoading: false, loginStep: 'login' });
  });

  it.each([
    [{ kind: 'network', codes: [] }, 'device_login.transient'],
    [{ kind: 'http', status: 503, codes: ['x'] }, 'device_login.transient'],
    [{ kind: 'http', status: 429, codes: ['x'] }, 'device_login.transient'],
    [{ kind: 'http', status: 401, codes: ['identity.session.device.invalid_pin'] }, 'identity.session.device.invalid_pin'],
    [{ kind: 'http', status: 400, codes: [], message: 'http 400' }, 'http 400'],
  ])('device login failure %j rejects with %s', async (failure, code) => {
    ipc.handlers.auth_device_login = () => {
      throw failure;
    };
    const store = createAppStore();
    const result = await store.dispatch(deviceLogin({ pin: '123456' }));
    expect(result.payload).toBe(code);
  });

  it('a deleted account resets auth and the account-bound preferences', async () => {
    ipc.handlers.auth_device_login = () => {
      throw { kind: 'http', status: 401, codes: ['identity.session.deleted'] };
    };
    const store = createAppStore();
    store.dispatch(setTheme('dark'));
    store.dispatch({ type: 'preferences/pushRecentSend', payload: 'usdt.trc20' });
    await store.dispatch(deviceLogin({ pin: '123456' }));
    expect(store.getState().auth).toEqual({ ...initialAuthState, deviceRegistered: false, logoutReason: 'accountDeleted' });
    expect(store.getState().preferences.theme).toBe('dark');
    expect(store.getState().preferences.recentSend).toEqual([]);
    store.dispatch(accountDeleted());
  });

  it.each([
    [{ kind: 'http', status: 422, codes: ['resource.device.invalid_otp'] }, 'resource.device.invalid_otp'],
    [{ kind: 'http', status: 503, codes: ['resource.device.otp_unavailable'] }, 'resource.device.otp_unavailable'],
    [{ kind: 'http', status: 502, codes: ['x'] }, 'device_register.server'],
    [{ kind: 'network', codes: [] }, 'device_register.transient'],
    [{ kind: 'http', status: 429, codes: [] }, 'resource.device.too_many_otp_attempts'],
    [{ kind: 'http', status: 400, codes: [] }, 'Bad request - invalid parameters'],
  ])('device registration failure %j rejects with %s', async (failure, code) => {
    ipc.handlers.app_info = () => ({ deviceName: 'host' });
    ipc.handlers.auth_device_register = () => {
      throw failure;
    };
    const store = createAppStore();
    const result = await store.dispatch(registerDevice({ pin: '123456', otpCode: '654321' }));
    expect(result.payload).toBe(code);
    expect(ipc.calls.at(-1)).toEqual(['auth_device_register', { pin: '123456', otpCode: '654321', name: 'host' }]);
  });
});

describe('the password kept for the code step', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  async function atCodeStep() {
    ipc.handlers.auth_login = (args) => {
      if (!args.otpCode) throw { kind: 'http', status: 401, codes: ['identity.session.missing_otp'] };
      return { uid: 'U1', email: 'a@b.c', state: 'active', otp: true };
    };
    const store = createAppStore();
    await store.dispatch(loginUser({ email: 'a@b.c', password: 'pw' }));
    expect(store.getState().auth.tempPassword).toBe('pw');
    return store;
  }

  it.each([
    ['leaving the step', clearLoginCredentials()],
    ['a lock', applySessionState(snap('locked'))],
  ])('is forgotten on %s', async (_name, action) => {
    const store = await atCodeStep();
    store.dispatch(action);
    expect(store.getState().auth).toMatchObject({ tempEmail: null, tempPassword: null, loginStep: 'login' });
  });

  it('is forgotten after its time limit; a newer attempt gets a time limit of its own', async () => {
    vi.useFakeTimers();
    const store = await atCodeStep();
    vi.advanceTimersByTime(LOGIN_CREDENTIALS_TTL_MS - 1000);
    await store.dispatch(loginUser({ email: 'a@b.c', password: 'pw2' }));
    vi.advanceTimersByTime(2000);
    expect(store.getState().auth.tempPassword).toBe('pw2');
    vi.advanceTimersByTime(LOGIN_CREDENTIALS_TTL_MS);
    expect(store.getState().auth).toMatchObject({ tempPassword: null, tempEmail: null, loginStep: 'login' });
  });

  it('a second code submission while one runs sends nothing', async () => {
    const store = await atCodeStep();
    let answer!: (value: unknown) => void;
    ipc.handlers.auth_login = () => new Promise((resolve) => (answer = resolve));
    const first = store.dispatch(verifyOTP({ email: 'a@b.c', password: 'pw', otp: '123456' }));
    const second = await store.dispatch(verifyOTP({ email: 'a@b.c', password: 'pw', otp: '123456' }));
    expect(second.meta).toMatchObject({ condition: true });
    answer({ uid: 'U1', email: 'a@b.c', state: 'active', otp: true });
    expect((await first).type).toBe('auth/verifyOTP/fulfilled');
    expect(ipc.calls.filter(([cmd]) => cmd === 'auth_login')).toHaveLength(2);
  });
});
