// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createAppStore } from '../../app/store';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import { setHideBalances } from '../../data/preferences/preferencesSlice';
import { useActivityFeed } from '../activity/activityFeed';
import { FAST_POLL_MS, SLOW_POLL_MS, useNotificationPoller, useNotifications } from './useNotifications';

let ipc: FakeIpc;
let rows: Record<string, unknown>[];
let failNext: boolean;
let loads: number;
let shown: { title: unknown; body: unknown }[];

const row = (n: number, state = 'collected', minutesAgo = 0) => ({
  id: n,
  type: 'deposit',
  currency: 'usdt',
  amount: String(n),
  state,
  txid: `tx${n}`,
  confirmations: 2,
  created_at: new Date(Date.now() - minutesAgo * 60_000).toISOString(),
});

beforeAll(async () => {
  const { i18n, registerDesktopTexts } = await import('../../shared/i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
}, 60_000);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  rows = [];
  failNext = false;
  loads = 0;
  shown = [];
  ipc = createFakeIpc({
    api_call: (args) => {
      const path = String((args.req as { path?: string }).path);
      if (path.includes('/account/transactions')) {
        loads += 1;
        if (failNext) {
          failNext = false;
          throw { kind: 'http', status: 503, codes: [] };
        }
        const query = (args.req as { query?: { limit?: unknown; page?: unknown } }).query ?? {};
        const limit = Number(query.limit) || rows.length;
        const page = Number(query.page) || 1;
        // Fresh objects on every answer, as the core's JSON gives them.
        return { status: 200, headers: {}, data: structuredClone(rows.slice((page - 1) * limit, page * limit)) };
      }
      if (path.includes('/convert/history')) return { status: 200, headers: {}, data: { conversions: [] } };
      return { status: 200, headers: {}, data: [{ id: 'usdt', name: 'Tether', precision: 6, price: '1', min_confirmations: 12, position: 1 }] };
    },
    notify_show: (args) => {
      shown.push({ title: args.title, body: args.body });
      return null;
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => vi.useRealTimers());

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('useNotificationPoller', () => {
  it('remembers the first list, then raises up to three notices, waits 15 s while a deposit is detected, and stops when inactive', async () => {
    rows = [row(1, 'collected', 90)];
    const store = createAppStore();
    const report = vi.fn();
    const hook = await renderHook((active: boolean) => useNotificationPoller(active, report), true as boolean, store);
    await tick(0);
    expect(loads).toBe(1);
    expect(shown).toEqual([]);
    expect(report).toHaveBeenLastCalledWith(1);

    // Four new credited deposits: the three newest become system notices.
    rows = [row(5), row(4, 'collected', 1), row(3, 'collected', 2), row(2, 'collected', 3), ...rows];
    await tick(SLOW_POLL_MS - 1);
    expect(loads).toBe(1);
    await tick(1);
    expect(loads).toBe(2);
    expect(shown.map((s) => s.title)).toEqual(['Transfer received', 'Transfer received', 'Transfer received']);
    expect(shown[0]!.body).toBe('+5\u00a0USDT was credited to your account.');
    expect(report).toHaveBeenLastCalledWith(5);

    // A detected deposit pushed on the stream: an extra load, a title-only notice while
    // balances are hidden, and the following wait is the short one.
    store.dispatch(setHideBalances(true));
    rows = [row(6, 'submitted'), ...rows];
    ipc.emit('ws:inbox', { type: 'deposit' });
    await tick(0);
    expect(loads).toBe(3);
    expect(shown.slice(3)).toEqual([{ title: 'Incoming transfer detected', body: null }]);
    await tick(SLOW_POLL_MS);
    expect(loads).toBe(4);
    await tick(FAST_POLL_MS);
    expect(loads).toBe(5);
    expect(shown).toHaveLength(4);

    // Credited later: the same key with a new identity raises one notice.
    rows = [{ ...row(6), created_at: rows[0]!.created_at }, ...rows.slice(1)];
    ipc.emit('ws:balances', {});
    await tick(0);
    expect(shown.slice(4).map((s) => s.title)).toEqual(['Transfer received']);

    await hook.rerender(false);
    const before = loads;
    await tick(SLOW_POLL_MS * 2);
    ipc.emit('ws:inbox', {});
    await tick(0);
    expect(loads).toBe(before);
    await hook.unmount();
  });

  it('does not take a failed first load as the list already seen', async () => {
    rows = [row(1, 'collected', 5)];
    failNext = true;
    const store = createAppStore();
    const hook = await renderHook(() => useNotificationPoller(true, () => {}), undefined, store);
    await tick(0);
    expect(loads).toBe(1);
    // The next list is the first one seen: remembered, not announced.
    await tick(SLOW_POLL_MS);
    expect(loads).toBe(2);
    expect(shown).toEqual([]);
    rows = [row(2), ...rows];
    await tick(SLOW_POLL_MS);
    expect(shown.map((s) => s.body)).toEqual(['+2\u00a0USDT was credited to your account.']);
    await hook.unmount();
  });

  it('changes nothing when a poll brings the same answers', async () => {
    rows = [row(2, 'submitted', 1), row(1, 'collected', 90)];
    const store = createAppStore();
    let renders = 0;
    const hook = await renderHook(
      () => {
        renders += 1;
        useNotificationPoller(true, () => {});
        const feed = useActivityFeed();
        return { list: useNotifications().items, feed: feed.views, loading: feed.loading };
      },
      undefined,
      store,
    );
    await tick(0);
    const { list, feed } = hook.result.current;
    const loaded = store.getState().transactions.transactions;
    expect(list).toHaveLength(2);
    // Neither the store nor a reader of the feed (its loading state included) moves.
    const before = store.getState();
    let changes = 0;
    const off = store.subscribe(() => void (store.getState() !== before && (changes += 1)));
    const rendered = renders;
    // A detected deposit: the short wait, twice, with fresh copies of the same rows.
    await tick(FAST_POLL_MS);
    await tick(FAST_POLL_MS);
    off();
    expect(loads).toBe(3);
    expect(changes).toBe(0);
    expect(renders).toBe(rendered);
    expect(store.getState().transactions.transactions).toBe(loaded);
    expect(hook.result.current.feed).toBe(feed);
    expect(hook.result.current.list).toBe(list);
    expect(shown).toEqual([]);
    await hook.unmount();
  });

  it('keeps the history pages the user loaded when it polls', async () => {
    rows = Array.from({ length: 70 }, (_, i) => row(100 - i, 'collected', 60 + i));
    const store = createAppStore();
    const hook = await renderHook(
      () => {
        useNotificationPoller(true, () => {});
        return useActivityFeed();
      },
      undefined,
      store,
    );
    await tick(0);
    for (let i = 0; i < 2; i += 1) await act(() => hook.result.current.loadMore());
    expect(store.getState().transactions.transactions).toHaveLength(70);

    rows = [row(101), ...rows];
    await tick(SLOW_POLL_MS);
    const { transactions, pagination } = store.getState().transactions;
    expect(transactions.map((r) => r.id)).toEqual(Array.from({ length: 71 }, (_, i) => 101 - i));
    expect(pagination).toMatchObject({ currentPage: 3, hasMore: false });
    expect(shown.map((s) => s.body)).toEqual(['+101\u00a0USDT was credited to your account.']);
    await hook.unmount();
  });
});
