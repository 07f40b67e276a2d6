// @vitest-environment jsdom
import { act, Profiler } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory, createRootRoute, createRoute, createRouter } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { AppShell } from '../../../app/shell/AppShell';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../../test/fakeIpc';
import { cleanup } from '../../../test/render';
import { renderApp } from '../../../test/renderApp';
import { initialAuthState } from '../../../data/auth/authSlice';
import { FAST_POLL_MS } from '../../notifications/useNotifications';
import { resetTickerCache } from '../hooks/useTickers24h';
import { HomeScreen } from './HomeScreen';

const NOW = Date.parse('2026-03-01T10:00:00Z');
const minutesAgo = (m: number) => new Date(NOW - m * 60_000).toISOString();
// Every answer is a fresh copy of the same data, as the core's JSON gives it.
const answers: Record<string, () => unknown> = {
  '/account/transactions': () => [
    { id: 2, type: 'deposit', currency: 'usdt', amount: '25', state: 'submitted', txid: 'tx2', confirmations: 3, created_at: minutesAgo(2) },
    { id: 1, type: 'withdraw', currency: 'usdt', amount: '10', state: 'succeed', txid: 'tx1', created_at: minutesAgo(90) },
  ],
  '/convert/history': () => ({
    conversions: [{ conversion_id: 'c1', from: 'usdt', to: 'trx', amount_in: '5', amount_out: '40', state: 'done', created_at: 1_772_300_000, usd: '5' }],
  }),
  '/public/currencies': () => [
    { id: 'usdt', name: 'Tether', type: 'coin', precision: 6, price: '1', min_confirmations: 12, position: 1, networks: [] },
    { id: 'trx', name: 'Tron', type: 'coin', precision: 6, price: '0.25', min_confirmations: 20, position: 2, networks: [] },
  ],
  '/account/balances': () => [
    { currency: 'usdt', balance: '120.5', locked: '10' },
    { currency: 'trx', balance: '40', locked: '0' },
  ],
  '/convert/pairs': () => ({ mode: 'rehearsal', ttl_s: 15, pairs: [{ from: 'usdt', to: 'trx', enabled: true, precision_in: 2, precision_out: 6, min_usd: '1', fee_bps: 30 }] }),
  '/convert/public/ticker24h': () => ({ tickers: { TRX: { last: 0.25, change_pct: 2.5 } } }),
  '/convert/public/fx': () => ({ base: 'USD', rates: { USD: 1, EUR: 0.9, TRY: 32 } }),
};

let ipc: FakeIpc;
let feedLoads: number;

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
}, 60_000);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(NOW);
  resetTickerCache();
  feedLoads = 0;
  ipc = createFakeIpc({
    api_call: (args) => {
      const path = String((args.req as { path?: string }).path);
      if (path.includes('/account/transactions')) feedLoads += 1;
      const answer = Object.entries(answers).find(([part]) => path.includes(part))?.[1];
      return { status: 200, headers: {}, data: answer ? answer() : [] };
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

describe('HomeScreen', () => {
  it('renders nothing again when the polls and the refresh bring the same data', async () => {
    const store = createAppStore({
      auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', email: 'a@example.com', csrf_token: '' } },
    });
    const commits: string[] = [];
    const root = createRootRoute({ component: AppShell });
    const home = createRoute({
      getParentRoute: () => root,
      path: '/',
      component: () => (
        <Profiler id="home" onRender={(_id, phase) => commits.push(phase)}>
          <HomeScreen />
        </Profiler>
      ),
    });
    const router = createRouter({ routeTree: root.addChildren([home]), history: createMemoryHistory({ initialEntries: ['/'] }) });
    const view = renderApp(store, router);

    // The first loads, the refresh set, the tickers and the tray snapshot settle.
    await tick(10_000);
    expect(feedLoads).toBeGreaterThanOrEqual(1);
    const recent = () => [...view.container.querySelectorAll('[data-e2e="recent-activity"] li')].map((li) => li.textContent);
    expect(recent()).toHaveLength(3);
    expect(view.container.querySelector('[data-e2e="balance-total"]')?.textContent).toContain('140.5');
    const settled = commits.length;
    const loads = feedLoads;

    // Four feed polls and one run of the refresh set, every answer the same as before.
    await tick(4 * FAST_POLL_MS);
    expect(feedLoads).toBe(loads + 4);
    expect(commits.slice(settled)).toEqual([]);

    // A new row still reaches Home.
    const rows = answers['/account/transactions']!;
    answers['/account/transactions'] = () => [
      { id: 3, type: 'deposit', currency: 'usdt', amount: '7', state: 'collected', txid: 'tx3', created_at: minutesAgo(0) },
      ...(rows() as unknown[]),
    ];
    try {
      await tick(FAST_POLL_MS);
      expect(recent()).toHaveLength(4);
      expect(recent()[0]).toContain('7');
    } finally {
      answers['/account/transactions'] = rows;
    }
  });
});
