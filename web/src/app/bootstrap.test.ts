// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../test/fakeIpc';

let ipc: FakeIpc;
let kv: Map<string, string>;

const info = { version: '0.1.6', apiHost: 'h', userAgent: 'u', build: 'qa', platform: 'linux', deviceName: 'd', vaultBackend: 'keychain', qaProbe: null };

beforeEach(() => {
  vi.resetModules();
  kv = new Map([['preferences', JSON.stringify({ _v: 1, walletSort: 'value', theme: 'dark' })]]);
  ipc = createFakeIpc({
    app_info: () => info,
    session_state: () => ({ status: 'active', uid: 'U1', email: 'a@b.c', deviceRegistered: true, bioUnlock: false }),
    kv_get: (a) => kv.get(String(a.key)) ?? null,
    kv_set: (a) => void kv.set(String(a.key), String(a.value)),
    kv_remove: (a) => void kv.delete(String(a.key)),
    activity_ping: () => null,
  });
  installFakeIpc(ipc);
});

async function boot(activityTarget: EventTarget = new EventTarget()) {
  const { bootstrap } = await import('./bootstrap');
  const result = await bootstrap({ activityTarget });
  await flush();
  return result;
}

describe('main-window boot', () => {
  it('hydrates preferences from the core and applies the session state', async () => {
    const { store, bridge, info: got } = await boot();
    expect(bridge).not.toBeNull();
    expect(got).toEqual(info);
    expect(store.getState().preferences).toMatchObject({ walletSort: 'default', theme: 'dark' });
    expect(store.getState().auth).toMatchObject({ isAuthenticated: true, user: { uid: 'U1' } });
    const listened = ipc.calls.filter(([c]) => c === 'plugin:event|listen').map(([, a]) => a.event);
    expect(listened).toEqual(['session:changed', 'session:email_pending', 'session:lost', 'lock:locked']);
  });

  it('keeps a session change that comes while its state is asked for', async () => {
    let answer: (v: unknown) => void = () => undefined;
    ipc.handlers.session_state = () => new Promise((resolve) => (answer = resolve));
    const { bootstrap } = await import('./bootstrap');
    const booted = bootstrap({ activityTarget: new EventTarget() });
    await vi.waitFor(() => expect(ipc.calls.some(([c]) => c === 'session_state')).toBe(true));
    ipc.emit('session:changed', { status: 'active', uid: 'U2', email: 'b@b.c', deviceRegistered: true, bioUnlock: false });
    // The answer was made before the sign-in.
    answer({ status: 'none', deviceRegistered: false, bioUnlock: false });
    const { store } = await booted;
    await flush();
    expect(store.getState().auth).toMatchObject({ isAuthenticated: true, user: { uid: 'U2' } });
  });

  it.each([
    ['manual', null],
    ['sleep', null],
    ['idle', 'timeout'],
  ])('lock:locked with reason %s leaves the logout reason %s', async (reason, expected) => {
    const { store } = await boot();
    ipc.emit('lock:locked', { reason });
    expect(store.getState().auth.logoutReason).toBe(expected);
  });

  it('an idle lock\'s reason ends with the unlock and does not name a later manual lock', async () => {
    const { store } = await boot();
    ipc.emit('lock:locked', { reason: 'idle' });
    expect(store.getState().auth.logoutReason).toBe('timeout');
    store.dispatch({ type: 'auth/deviceLogin/fulfilled', payload: { user: { uid: 'U1', csrf_token: '' } }, meta: { requestId: 'r', requestStatus: 'fulfilled', arg: { pin: '1' } } });
    expect(store.getState().auth.logoutReason).toBeNull();
    store.dispatch({ type: 'auth/setLogoutReason', payload: 'timeout' });
    ipc.emit('lock:locked', { reason: 'manual' });
    expect(store.getState().auth.logoutReason).toBeNull();
  });

  it('follows the session events', async () => {
    const { store } = await boot();
    ipc.emit('session:email_pending', null);
    expect(store.getState().auth.emailPending).toBe(true);
    ipc.emit('lock:locked', { reason: 'idle' });
    store.dispatch({ type: 'auth/applySessionState', payload: { status: 'active', uid: 'U1', email: 'a@b.c', deviceRegistered: false, bioUnlock: false } });
    ipc.emit('session:lost', null);
    expect(store.getState().auth.logoutReason).toBeNull();
    // Signed out at once, before the session change that follows: the sign-in screen's guard lets it in.
    expect(store.getState().auth.isAuthenticated).toBe(false);
    store.dispatch({ type: 'auth/setLogoutReason', payload: 'timeout' });
    store.dispatch({ type: 'auth/setDeletingAccount', payload: true });
    ipc.emit('session:lost', null);
    expect(store.getState().auth.logoutReason).toBe('timeout');
    ipc.emit('session:changed', { status: 'none', deviceRegistered: false, bioUnlock: false });
    expect(store.getState().auth).toMatchObject({ isAuthenticated: false, user: null, deviceRegistered: false });
  });

  it('pings activity on input, at most once per 5 s', async () => {
    vi.useFakeTimers({ now: 10_000_000, toFake: ['Date'] });
    const target = new EventTarget();
    await boot(target);
    target.dispatchEvent(new MouseEvent('mousedown'));
    target.dispatchEvent(new KeyboardEvent('keydown'));
    vi.setSystemTime(10_004_999);
    target.dispatchEvent(new Event('touchstart'));
    vi.setSystemTime(10_005_000);
    target.dispatchEvent(new WheelEvent('wheel'));
    await flush();
    expect(ipc.calls.filter(([c]) => c === 'activity_ping')).toHaveLength(2);
    vi.useRealTimers();
  });

  it('boots when app info and session state fail', async () => {
    ipc.handlers.app_info = () => {
      throw { kind: 'bridge', codes: [], message: 'x' };
    };
    ipc.handlers.session_state = () => {
      throw 'Command session_state not found';
    };
    const { store, info: got } = await boot();
    expect(got).toBeNull();
    expect(store.getState().auth.isAuthenticated).toBe(false);
  });

  it('marks the document with the saved language from boot and follows a change', async () => {
    kv.set('language', 'ru-RU');
    document.documentElement.lang = 'tr';
    await boot();
    expect(document.documentElement.lang).toBe('ru-RU');
    const { setLanguagePreference } = await import('../shared/i18n');
    await setLanguagePreference('pl-PL');
    expect(document.documentElement.lang).toBe('pl-PL');
  });

  it('stores a preference chosen on a fresh profile at once, so that quitting right after keeps it', async () => {
    kv.clear();
    const { store } = await boot();
    const { setTheme } = await import('../data/preferences/preferencesSlice');
    store.dispatch(setTheme('dark'));
    await flush();
    expect(JSON.parse(kv.get('preferences')!)).toMatchObject({ _v: 3, theme: 'dark' });
  });

  it('persists preference changes through the core', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store } = await boot();
    store.dispatch({ type: 'preferences/setHideBalances', payload: true });
    await vi.advanceTimersByTimeAsync(300);
    await flush();
    expect(JSON.parse(kv.get('preferences')!)).toMatchObject({ _v: 3, hideBalances: true, theme: 'dark', walletSort: 'default' });
    vi.useRealTimers();
  });
});

describe('window mode helpers', () => {
  it.each([
    ['', { currency: 'btc' }, true],
    ['', null, false],
    ['?win=receive-compact', null, true],
    ['?win=tray', undefined, false],
    ['', 'text', false],
  ])('isCompactWindow(%s, %j) = %s', async (query, injected, expected) => {
    const { isCompactWindow } = await import('../pages/compact/args');
    expect(isCompactWindow(query, injected)).toBe(expected);
  });

  it.each([
    [{ currency: ' usdt.trc20 ', ticker: 'USDT', network: 'TRC-20 · Tron', address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE' }, true],
    [{ currency: 'USDT', ticker: 'USDT', network: 'Tron', address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE' }, false],
    [{ currency: 'btc', ticker: 'BTC', network: 'Bit<coin>', address: 'bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh' }, false],
    [{ currency: 'btc', ticker: 'BTC', network: 'x'.repeat(49), address: 'bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh' }, false],
    [{ currency: 'btc', ticker: 'BTC', network: 'Bitcoin', address: 'short' }, false],
    [{ currency: 'btc', ticker: 'BTC', network: 'Bitcoin', address: 42 }, false],
  ])('parseCompactArgs(%j) valid = %s', async (injected, valid) => {
    const { parseCompactArgs } = await import('../pages/compact/args');
    const result = parseCompactArgs(injected, '');
    expect(result !== null).toBe(valid);
    if (result) expect(result.currency).toBe('usdt.trc20');
  });

  it('reads the compact details from the query without an injected object', async () => {
    const { parseCompactArgs } = await import('../pages/compact/args');
    const query = '?win=receive-compact&currency=btc&ticker=BTC&network=Bitcoin&address=bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh';
    expect(parseCompactArgs(null, query)).toEqual({
      currency: 'btc',
      ticker: 'BTC',
      network: 'Bitcoin',
      address: 'bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh',
    });
  });
});
