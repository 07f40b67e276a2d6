// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.hoisted(() => {
  (globalThis as { matchMedia?: unknown }).matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {} });
});
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { createAppStore } from '../store';
import { initialAuthState, type AuthState } from '../../data/auth/authSlice';
import { toast, type Toast } from '../../shared/ui';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { subscribeNativeReactions } from './useNativeReactions';
import { setPendingDeletionResolver } from '../../features/deleteAccount/pendingDeletion';


let ipc: FakeIpc;
const navigate = vi.fn();

function setup(auth: Partial<AuthState> = {}, now = () => 1_000_000) {
  const store = createAppStore({ auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'A', csrf_token: '' }, ...auth } });
  const off = subscribeNativeReactions(store, createDesktopBridge(), { navigate }, now);
  return { store, off };
}

beforeEach(() => {
  navigate.mockReset();
  setPendingDeletionResolver(null);
  ipc = createFakeIpc({ session_lock: () => null });
  installFakeIpc(ipc);
});

describe('native event reactions', () => {
  it.each([
    [{ deviceRegistered: true }, '/session-expired'],
    [{ deviceRegistered: false }, '/login'],
  ])('session loss with %o goes to %s', async (auth, to) => {
    setup(auth);
    await flush();
    ipc.emit('session:lost', { reason: 'expired' });
    expect(navigate).toHaveBeenCalledWith({ to });
  });

  it('does nothing during an account deletion, and resolves a recent uncertain one first', async () => {
    setup({ deletingAccount: true });
    await flush();
    ipc.emit('session:lost', {});
    expect(navigate).not.toHaveBeenCalled();

    ipc = createFakeIpc();
    installFakeIpc(ipc);
    setPendingDeletionResolver(async () => 'deleted');
    setup({ deletionUncertainAt: 1_000_000 - 600_000 });
    await flush();
    ipc.emit('session:lost', {});
    await flush();
    expect(navigate).toHaveBeenCalledWith({ to: '/account-deleted' });
  });

  it('routes deep links, tray requests and locks, refusing foreign targets', async () => {
    setup();
    await flush();
    ipc.emit('deeplink:open', { url: 'vorlowallet://login?confirmation_token=abcdefgh12' });
    ipc.emit('deeplink:open', { url: 'vorlowallet://open/history/' });
    ipc.emit('deeplink:open', { url: 'vorlowallet://open/convert' });
    ipc.emit('deeplink:open', { url: 42 });
    ipc.emit('tray:navigate', { to: '/receive' });
    ipc.emit('tray:navigate', { to: '//evil.example/x' });
    ipc.emit('tray:navigate', { to: 'https://evil.example' });
    ipc.emit('lock:locked', { reason: 'idle' });
    ipc.emit('tray:lock', {});
    await flush();
    expect(navigate.mock.calls.map(([o]) => o)).toEqual([
      { to: '/accounts/confirmation', search: { confirmation_token: 'abcdefgh12' } },
      { to: '/history' },
      { to: '/receive' },
      { to: '/lock' },
    ]);
    expect(ipc.calls.filter(([c]) => c === 'session_lock').map(([, a]) => a)).toEqual([{ reason: 'manual' }]);
  });

  it('while locked a link is not followed past the lock screen; the user is told', async () => {
    let shown: readonly Toast[] = [];
    toast.clear();
    const offToasts = toast.subscribe((list) => (shown = list));
    setup({ isAuthenticated: false, sessionLocked: true });
    await flush();
    ipc.emit('deeplink:open', { url: 'vorlowallet://accounts/confirmation?confirmation_token=abcdefgh12' });
    ipc.emit('deeplink:open', { url: 'vorlowallet://open/send' });
    await flush();
    expect(navigate).not.toHaveBeenCalled();
    expect(shown.map((t) => t.type)).toEqual(['info', 'info']);
    offToasts();
  });

  it.each([
    [30, 8000],
    [5, 5000],
  ])('an idle warning of %i s shows for %i ms', async (seconds, ms) => {
    let shown: readonly Toast[] = [];
    toast.clear();
    const off = toast.subscribe((list) => (shown = list));
    setup();
    await flush();
    ipc.emit('lock:idle_warning', { seconds });
    expect(shown.at(-1)).toMatchObject({ type: 'warning', durationMs: ms });
    off();
  });
});
