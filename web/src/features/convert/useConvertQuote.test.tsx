// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { toast } from '../../common/ui/toast';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import type { ConvertPair } from './convertSlice';
import { useConvertQuote, type QuoteInput } from './useConvertQuote';

type Req = { method: string; path: string; body?: { json?: Record<string, string> }; idempotencyKey?: string };
let ipc: FakeIpc;
let store: AppStore;
let quoteCount = 0;
let acceptAnswer: () => unknown;

const pair: ConvertPair = { from: 'usdt', to: 'btc', enabled: true, min_usd: '5' };
const input = (amount: string): QuoteInput => ({ pair, amount, q: Number(amount), valid: true });
const quotes = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/convert/quote').map(([, a]) => (a.req as Req).body!.json!);
const accepts = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/convert/accept').map(([, a]) => a.req as Req);

beforeEach(() => {
  vi.useFakeTimers();
  quoteCount = 0;
  acceptAnswer = () => ({ status: 201, data: { quote_id: 'q1', state: 'done' } });
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      if (req.path === '/convert/quote') {
        quoteCount += 1;
        return { status: 201, data: { quote_id: `q${quoteCount}`, from: 'usdt', to: 'btc', amount_in: req.body!.json!.amount_in, amount_out: '1', price: '0.00002', ttl_s: 15, mode: 'live' } };
      }
      if (req.path === '/convert/accept') return acceptAnswer();
      return { status: 200, data: req.path === '/convert/history' ? { conversions: [] } : [] };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
  store = createAppStore();
});

afterEach(() => {
  vi.useRealTimers();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    await flush();
  });
}

describe('useConvertQuote', () => {
  it('debounces typing into one request for the last amount', async () => {
    const hook = await renderHook(useConvertQuote, input('1'), store);
    await advance(200);
    await hook.rerender(input('12'));
    await advance(200);
    await hook.rerender(input('125'));
    await advance(399);
    expect(quotes()).toEqual([]);
    await advance(1);
    expect(quotes()).toEqual([{ from: 'usdt', to: 'btc', amount_in: '125' }]);
    expect(hook.result.current.quote?.quote_id).toBe('q1');
    await hook.rerender({ ...input('125'), valid: false });
    expect(store.getState().convert.quote).toBeNull();
    await hook.unmount();
  });

  it('counts down from 15 s and renews the quote by itself at 0', async () => {
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    expect(hook.result.current.secondsLeft).toBe(15);
    await advance(5000);
    expect(hook.result.current.secondsLeft).toBe(10);
    expect(quotes()).toHaveLength(1);
    await advance(10_000);
    expect(quotes()).toHaveLength(2);
    expect(hook.result.current.quote?.quote_id).toBe('q2');
    expect(hook.result.current.secondsLeft).toBe(15);
    await hook.unmount();
  });

  it('a zero quote lifetime does not start a request loop', async () => {
    ipc.handlers.api_call = (args) => {
      quoteCount += 1;
      const req = args.req as Req;
      return { status: 201, data: { quote_id: `q${quoteCount}`, from: 'usdt', to: 'btc', amount_in: req.body!.json!.amount_in, price: '1', ttl_s: 0 } };
    };
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    await advance(3000);
    // The pairs lifetime (15 s) stands in; nothing renews within three seconds.
    expect(quoteCount).toBe(1);
    await hook.unmount();
  });

  it('accepts with the quote id, and at 0 s fetches a new price instead', async () => {
    const done = vi.fn();
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    await act(async () => hook.result.current.accept(done));
    await flush();
    expect(accepts()).toMatchObject([{ idempotencyKey: 'q1' }]);
    expect(done).toHaveBeenCalledWith({ quote_id: 'q1', state: 'done' }, expect.objectContaining({ quote_id: 'q1' }));
    expect(ipc.calls.some(([c, a]) => c === 'api_call' && (a.req as Req).path === '/peatio/account/balances')).toBe(true);

    // A fresh quote; the clock moves past its expiry before the tick notices.
    await hook.rerender(input('51'));
    await advance(400);
    vi.setSystemTime(Date.now() + 15_000);
    const before = quotes().length;
    await act(async () => hook.result.current.accept(done));
    await flush();
    expect(accepts()).toHaveLength(1);
    expect(quotes().length).toBe(before + 1);
    await hook.unmount();
  });

  it('a used quote renews with the info toast; an ambiguous ledger shows its error and stays', async () => {
    const info = vi.spyOn(toast, 'info');
    const error = vi.spyOn(toast, 'error');
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    acceptAnswer = () => {
      throw { kind: 'http', status: 409, codes: ['convert.quote_used'] };
    };
    await act(async () => hook.result.current.accept(() => undefined));
    await advance(0);
    expect(info).toHaveBeenCalledWith('Price expired; a new price was fetched');
    expect(quotes()).toHaveLength(2);
    acceptAnswer = () => {
      throw { kind: 'http', status: 409, codes: ['convert.ledger_ambiguous'] };
    };
    await act(async () => hook.result.current.accept(() => undefined));
    await advance(0);
    expect(error).toHaveBeenCalledWith('The result is uncertain. Check your history shortly or contact support.');
    expect(quotes()).toHaveLength(2);
    await hook.unmount();
  });
});
