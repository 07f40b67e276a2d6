// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createAppStore } from '../../../app/store';
import { createFakeIpc, installFakeIpc } from '../../../test/fakeIpc';
import { renderHook } from '../../../test/renderHook';
import { resetTickerCache, TICKER_TTL_MS, useTickers24h } from './useTickers24h';

let answers: unknown[];
let calls: number;

beforeEach(() => {
  vi.useFakeTimers();
  resetTickerCache();
  calls = 0;
  answers = [];
  installFakeIpc(
    createFakeIpc({
      api_call: () => {
        calls += 1;
        const next = answers.shift();
        if (next === 'fail') throw { kind: 'http', status: 503, codes: [] };
        return { status: 200, headers: {}, data: next };
      },
    }),
  );
  setBridge(createDesktopBridge());
});

afterEach(() => vi.useRealTimers());

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('useTickers24h', () => {
  it('shares one cache and one request between users, refreshes after a minute and keeps the map on failure', async () => {
    answers = [{ tickers: { btc: { last: 110, change_pct: 10 } } }, { tickers: { btc: { last: 120, change_pct: 20 } } }, 'fail', 'fail', 'fail'];
    const store = createAppStore();
    const a = await renderHook(() => useTickers24h('en'), undefined, store);
    const b = await renderHook(() => useTickers24h('en'), undefined, store);
    await tick(0);
    expect(calls).toBe(1);
    expect(a.result.current.tickers?.btc?.priceChangePercent).toBe(10);
    expect(b.result.current.tickers).toBe(a.result.current.tickers);

    const c = await renderHook(() => useTickers24h('en'), undefined, store);
    expect(c.result.current.tickers).toBe(a.result.current.tickers);
    await tick(TICKER_TTL_MS);
    expect(calls).toBe(2);
    expect(c.result.current.tickers?.btc?.priceChangePercent).toBe(20);
    // Every user tries again while the cache is stale; failures leave the last map in place.
    await tick(TICKER_TTL_MS);
    expect(calls).toBe(5);
    expect(a.result.current.tickers?.btc?.lastPrice).toBe(120);
    await a.unmount();
    await b.unmount();
    await c.unmount();
  });
});
