// @vitest-environment jsdom
import { act, Profiler } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory, createRootRoute, createRoute, createRouter } from '@tanstack/react-router';
import { createAppStore } from '../store';
import { i18n, registerDesktopTexts } from '../../shared/i18n';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { cleanup } from '../../test/render';
import { renderApp } from '../../test/renderApp';
import { initialAuthState } from '../../data/auth/authSlice';
import { FAST_POLL_MS } from '../../features/notifications/useNotifications';
import { AppShell } from './AppShell';

const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();
const rows = () => [
  { id: 2, type: 'deposit', currency: 'usdt', amount: '25', state: 'submitted', txid: 'tx2', confirmations: 3, created_at: minutesAgo(2) },
  { id: 1, type: 'withdraw', currency: 'usdt', amount: '10', state: 'succeed', txid: 'tx1', created_at: minutesAgo(90) },
];
const conversions = () => [
  { conversion_id: 'c1', from: 'usdt', to: 'trx', amount_in: '5', amount_out: '40', state: 'done', created_at: 1_772_300_000, usd: '5' },
];
const currencies = () => [{ id: 'usdt', name: 'Tether', precision: 6, price: '1', min_confirmations: 12, position: 1, networks: [] }];

let ipc: FakeIpc;
let feedLoads: number;

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
}, 60_000);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  feedLoads = 0;
  // Every answer is a fresh copy of the same data, as the core's JSON gives it.
  ipc = createFakeIpc({
    api_call: (args) => {
      const path = String((args.req as { path?: string }).path);
      if (path.includes('/account/transactions')) {
        feedLoads += 1;
        return { status: 200, headers: {}, data: rows() };
      }
      if (path.includes('/convert/history')) return { status: 200, headers: {}, data: { conversions: conversions() } };
      if (path.includes('/currencies')) return { status: 200, headers: {}, data: currencies() };
      return { status: 200, headers: {}, data: [] };
    },
    notify_show: () => null,
    tray_set_snapshot: () => null,
    update_check: () => null,
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('AppShell', () => {
  it('renders nothing again when a poll of the feed brings the same data', async () => {
    const store = createAppStore({
      auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', email: 'a@example.com', csrf_token: '' } },
    });
    const commits: string[] = [];
    const root = createRootRoute({
      component: () => (
        <Profiler id="shell" onRender={(_id, phase) => commits.push(phase)}>
          <AppShell />
        </Profiler>
      ),
    });
    const home = createRoute({ getParentRoute: () => root, path: '/', component: () => <p>home</p> });
    const router = createRouter({ routeTree: root.addChildren([home]), history: createMemoryHistory({ initialEntries: ['/'] }) });
    const view = renderApp(store, router);

    // The first load, the refresh set, the tray snapshot and the first update check settle.
    await tick(10_000);
    expect(feedLoads).toBe(1);
    const badge = () => view.container.querySelector('.shell-bell__badge')?.textContent;
    expect(badge()).toBe('3');
    const settled = commits.length;

    await tick(FAST_POLL_MS);
    expect(feedLoads).toBe(2);
    await tick(FAST_POLL_MS);
    expect(feedLoads).toBe(3);
    expect(commits.slice(settled)).toEqual([]);

    // A new row still reaches the bell.
    const answer = ipc.handlers.api_call!;
    ipc.handlers.api_call = (args) => {
      const path = String((args.req as { path?: string }).path);
      if (!path.includes('/account/transactions')) return answer(args);
      const fresh = { id: 3, type: 'deposit', currency: 'usdt', amount: '7', state: 'collected', txid: 'tx3', created_at: minutesAgo(0) };
      return { status: 200, headers: {}, data: [fresh, ...rows()] };
    };
    await tick(FAST_POLL_MS);
    expect(badge()).toBe('4');
  });
});
