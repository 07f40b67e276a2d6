import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import type { BridgeError } from './errors';
import type { DesktopBridge } from './types';

let ipc: FakeIpc;
let bridge: DesktopBridge;
let BridgeErrorClass: typeof BridgeError;

beforeEach(async () => {
  vi.resetModules();
  ipc = createFakeIpc();
  installFakeIpc(ipc);
  const { createDesktopBridge } = await import('./desktopBridge');
  bridge = createDesktopBridge();
  BridgeErrorClass = (await import('./errors')).BridgeError;
});

afterEach(() => {
  vi.useRealTimers();
});

const snapshot = { total: 12.5, code: 'USD', partial: false, unknown: false, assets: [], at: 1 };

describe('bridge members', () => {
  it.each<[string, (b: DesktopBridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ['appInfo', (b) => b.appInfo(), 'app_info', {}],
    ['api', (b) => b.api({ method: 'GET', path: '/x' }), 'api_call', { req: { method: 'GET', path: '/x' } }],
    ['auth.login', (b) => b.auth.login({ email: 'e', password: 'p' }), 'auth_login', { email: 'e', password: 'p' }],
    ['auth.login with otp', (b) => b.auth.login({ email: 'e', password: 'p', otpCode: '1' }), 'auth_login', { email: 'e', password: 'p', otpCode: '1' }],
    ['auth.deviceRegister', (b) => b.auth.deviceRegister({ pin: '1', otpCode: '2', name: 'n' }), 'auth_device_register', { pin: '1', otpCode: '2', name: 'n' }],
    ['auth.deviceLogin', (b) => b.auth.deviceLogin({ pin: '1' }), 'auth_device_login', { pin: '1' }],
    ['auth.logout', (b) => b.auth.logout({ reason: 'user' }), 'auth_logout', { reason: 'user' }],
    ['auth.sessionState', (b) => b.auth.sessionState(), 'session_state', {}],
    ['auth.lock', (b) => b.auth.lock({ reason: 'manual' }), 'session_lock', { reason: 'manual' }],
    ['auth.lockConfigure', (b) => b.auth.lockConfigure({ idleMinutes: 5, warnSeconds: 60 }), 'lock_configure', { idleMinutes: 5, warnSeconds: 60 }],
    ['auth.pinChange', (b) => b.auth.pinChange({ oldPin: '1', newPin: '2' }), 'pin_change', { oldPin: '1', newPin: '2' }],
    ['auth.clearDevice', (b) => b.auth.clearDevice(), 'vault_clear_device', {}],
    ['auth.registration', (b) => b.auth.registration(), 'vault_registration', {}],
    ['kv.getItem', (b) => b.kv.getItem('k'), 'kv_get', { key: 'k' }],
    ['kv.setItem', (b) => b.kv.setItem('k', 'v'), 'kv_set', { key: 'k', value: 'v' }],
    ['kv.removeItem', (b) => b.kv.removeItem('k'), 'kv_remove', { key: 'k' }],
    ['clipboard.copy without options', (b) => b.clipboard.copy('t'), 'clipboard_copy', { text: 't', clearAfterS: null }],
    ['clipboard.copy with null', (b) => b.clipboard.copy('t', { clearAfterS: null }), 'clipboard_copy', { text: 't', clearAfterS: null }],
    ['clipboard.copy with 30', (b) => b.clipboard.copy('t', { clearAfterS: 30 }), 'clipboard_copy', { text: 't', clearAfterS: 30 }],
    ['clipboard.read', (b) => b.clipboard.read(), 'clipboard_read', {}],
    ['files.exportText', (b) => b.files.exportText('a.csv', 'x'), 'export_file', { name: 'a.csv', content: 'x', encoding: 'utf8' }],
    ['files.exportBytes', (b) => b.files.exportBytes('a.png', 'QQ=='), 'export_file', { name: 'a.png', content: 'QQ==', encoding: 'base64' }],
    ['files.exportLogs', (b) => b.files.exportLogs(), 'log_export', {}],
    ['shell.openExternal', (b) => b.shell.openExternal('https://x'), 'open_external', { url: 'https://x' }],
    ['notify.show without body', (b) => b.notify.show({ title: 'T' }), 'notify_show', { title: 'T', body: null }],
    ['notify.show with body', (b) => b.notify.show({ title: 'T', body: 'B' }), 'notify_show', { title: 'T', body: 'B' }],
    ['window.showMain', (b) => b.window.showMain(), 'window_show_main', {}],
    [
      'window.setTrayLabels',
      (b) => b.window.setTrayLabels({ open: 'o', receive: 'r', lock: 'l', quit: 'q' }),
      'tray_set_labels',
      { labels: { open: 'o', receive: 'r', lock: 'l', quit: 'q' } },
    ],
    [
      'window.openReceiveCompact',
      (b) => b.window.openReceiveCompact({ currency: 'btc', ticker: 'BTC', network: 'Bitcoin', address: 'bc1qxyz0123456' }),
      'receive_compact_open',
      { args: { currency: 'btc', ticker: 'BTC', network: 'Bitcoin', address: 'bc1qxyz0123456' } },
    ],
    ['window.setTraySnapshot null', (b) => b.window.setTraySnapshot(null), 'tray_set_snapshot', { snapshot: null }],
    ['update.check', (b) => b.update.check(), 'update_check', {}],
    ['update.install', (b) => b.update.install(), 'update_install', {}],
    ['update.relaunch', (b) => b.update.relaunch(), 'update_relaunch', {}],
    ['tray.getSnapshot', (b) => b.tray.getSnapshot(), 'tray_get_snapshot', {}],
    ['tray.action', (b) => b.tray.action('hide'), 'tray_action', { action: 'hide' }],
    ['qa.ready', (b) => b.qa.ready('tray'), 'qa_ready', { what: 'tray' }],
  ])('%s sends its command and arguments', async (_name, call, cmd, args) => {
    ipc.handlers[cmd] = () => null;
    await call(bridge);
    expect(ipc.calls).toEqual([[cmd, args]]);
  });

  it('rejects with a BridgeError made from the shell rejection', async () => {
    ipc.handlers.session_lock = () => {
      throw JSON.stringify({ kind: 'locked', codes: [], message: 'session locked' });
    };
    const failure = await bridge.auth.lock({ reason: 'manual' }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(BridgeErrorClass);
    expect((failure as BridgeError).error.kind).toBe('locked');
    const unknown = await bridge.appInfo().catch((e: unknown) => e);
    expect((unknown as BridgeError).error).toEqual({ kind: 'bridge', codes: [], message: 'Command app_info not found' });
  });

  it('passes the tray snapshot through its reader', async () => {
    ipc.handlers.tray_get_snapshot = () => snapshot;
    expect(await bridge.tray.getSnapshot()).toEqual(snapshot);
    for (const bad of [null, 'x', { ...snapshot, code: 'GBP' }, { ...snapshot, at: 'now' }, { ...snapshot, assets: {} }]) {
      ipc.handlers.tray_get_snapshot = () => bad;
      expect(await bridge.tray.getSnapshot()).toBeNull();
    }
  });
});

describe('on', () => {
  it('delivers payloads only, until unsubscribed, then unlistens', async () => {
    const seen: unknown[] = [];
    const off = bridge.on('session:changed', (p) => seen.push(p));
    await flush();
    ipc.emit('session:changed', { status: 'active' });
    ipc.emit('other', 1);
    expect(seen).toEqual([{ status: 'active' }]);
    const [, listenArgs] = ipc.calls[0]!;
    expect(listenArgs).toMatchObject({ event: 'session:changed', target: { kind: 'Any' } });
    off();
    ipc.emit('session:changed', { status: 'none' });
    await flush();
    expect(seen).toHaveLength(1);
    expect(ipc.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: 'session:changed', eventId: expect.any(Number) }]);
    expect(ipc.callbacks.size).toBe(0);
    off();
    await flush();
    expect(ipc.calls.filter(([c]) => c === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('an unsubscribe before the listen answer still drops every call and unlistens later', async () => {
    let answer!: (id: number) => void;
    ipc.handlers['plugin:event|listen'] = () => new Promise<number>((resolve) => (answer = resolve));
    const seen: unknown[] = [];
    const off = bridge.on('lock:locked', (p) => seen.push(p));
    await flush();
    const handlerId = Number(ipc.calls[0]![1].handler);
    off();
    // A delivery racing the unsubscribe is dropped by the alive flag.
    ipc.callbacks.get(handlerId)?.({ event: 'lock:locked', id: 7, payload: { reason: 'idle' } });
    expect(ipc.calls.some(([c]) => c === 'plugin:event|unlisten')).toBe(false);
    answer(7);
    await flush();
    expect(seen).toEqual([]);
    expect(ipc.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: 'lock:locked', eventId: 7 }]);
    expect(ipc.callbacks.has(handlerId)).toBe(false);
  });
});

describe('activityPing', () => {
  it.each([
    [4999, 1],
    [5000, 2],
  ])('two pings %i ms apart send %i commands', async (gap, count) => {
    vi.useFakeTimers({ now: 1_000_000 });
    ipc.handlers.activity_ping = () => null;
    bridge.activityPing();
    vi.setSystemTime(1_000_000 + gap);
    bridge.activityPing();
    await flush();
    expect(ipc.calls.filter(([c]) => c === 'activity_ping')).toHaveLength(count);
  });

  it('never throws and ignores failures; the throttle is shared by bridge objects', async () => {
    vi.useFakeTimers({ now: 2_000_000 });
    ipc.handlers.activity_ping = () => {
      throw 'boom';
    };
    const { createDesktopBridge } = await import('./desktopBridge');
    expect(() => bridge.activityPing()).not.toThrow();
    createDesktopBridge().activityPing();
    await flush();
    expect(ipc.calls.filter(([c]) => c === 'activity_ping')).toHaveLength(1);
  });
});
