// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { toast } from '../../shared/ui/toast';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import { acceptQuote, type ConvertPair } from '../../data/convert/convertSlice';
import { useConvertQuote, type QuoteInput } from './useConvertQuote';

type Req = { method: string; path: string; body?: { json?: Record<string, string> }; idempotencyKey?: string };
let ipc: FakeIpc;
let store: AppStore;
let quoteCount = 0;
let acceptAnswer: (req: Req) => unknown;
// The amount each quote was issued for.
let issued: Map<string, string>;

const pair: ConvertPair = { from: 'usdt', to: 'btc', enabled: true, min_usd: '5' };
const input = (amount: string): QuoteInput => ({ pair, amount, q: Number(amount), valid: true });
const quotes = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/convert/quote').map(([, a]) => (a.req as Req).body!.json!);
// The conversion booked for a quote, as the backend answers an accept.
const conversionAnswer = (quoteId: string) => ({
  status: 201,
  data: { quote_id: quoteId, conversion_id: `c_${quoteId}`, from: 'usdt', to: 'btc', amount_in: issued.get(quoteId), amount_out: '1', state: 'done' },
});
const accepts = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/convert/accept').map(([, a]) => a.req as Req);

beforeEach(() => {
  vi.useFakeTimers();
  quoteCount = 0;
  issued = new Map();
  acceptAnswer = (req) => conversionAnswer(req.body!.json!.quote_id!);
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      if (req.path === '/convert/quote') {
        quoteCount += 1;
        issued.set(`q${quoteCount}`, req.body!.json!.amount_in!);
        return { status: 201, data: { quote_id: `q${quoteCount}`, from: 'usdt', to: 'btc', amount_in: req.body!.json!.amount_in, amount_out: '1', price: '0.00002', ttl_s: 15, mode: 'live' } };
      }
      if (req.path === '/convert/accept') return acceptAnswer(req);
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
    expect(done).toHaveBeenCalledWith(expect.objectContaining({ quote_id: 'q1', conversion_id: 'c_q1', state: 'done' }), expect.objectContaining({ quote_id: 'q1' }));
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

  it('an expired quote renews with the info toast, one about money', async () => {
    const show = vi.spyOn(toast, 'show');
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    acceptAnswer = () => {
      throw { kind: 'http', status: 409, codes: ['convert.quote_expired'] };
    };
    await act(async () => hook.result.current.accept(() => undefined));
    await advance(0);
    expect(show).toHaveBeenCalledWith({ type: 'info', title: 'Price expired; a new price was fetched', money: true });
    expect(quotes()).toHaveLength(2);
    await hook.unmount();
  });

  it('two presses in the same moment send one accept', async () => {
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    const done = vi.fn();
    await act(async () => {
      void hook.result.current.accept(done);
      void hook.result.current.accept(done);
      await flush();
    });
    expect(accepts()).toHaveLength(1);
    expect(done).toHaveBeenCalledTimes(1);
    // Whatever starts it: the thunk itself refuses a second accept while one runs.
    let release!: () => void;
    acceptAnswer = () => new Promise((resolve) => (release = () => resolve(conversionAnswer('q2'))));
    await hook.rerender(input('51'));
    await advance(400);
    const first = store.dispatch(acceptQuote('q2'));
    const second = await store.dispatch(acceptQuote('q2'));
    expect(second.meta).toMatchObject({ condition: true });
    release();
    await first;
    expect(accepts()).toHaveLength(2);
    await hook.unmount();
  });
});

describe('an accept whose answer is lost', () => {
  let booked: Record<string, unknown>[];
  const history = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/convert/history').length;
  const row = (amountOut: string) => ({ quote_id: 'q1', conversion_id: 'c1', from: 'usdt', to: 'btc', amount_in: '50', amount_out: amountOut, state: 'done' });

  // Quotes 50 USDT and accepts it; the accept fails as given, after booking when `books` is set.
  async function acceptFailing(failure: unknown, books = false) {
    const hook = await renderHook(useConvertQuote, input('50'), store);
    await advance(400);
    acceptAnswer = () => {
      if (books) booked = [row('0.00099')];
      throw failure;
    };
    await act(async () => hook.result.current.accept(() => undefined));
    await advance(0);
    return hook;
  }

  beforeEach(() => {
    booked = [];
    const base = ipc.handlers.api_call;
    ipc.handlers.api_call = (args) => {
      const req = args.req as Req;
      if (req.path === '/convert/history') return { status: 200, data: { conversions: booked } };
      return base(args);
    };
  });

  it.each([
    ['a time-out', { kind: 'timeout', message: 'timed out' }],
    ['a cut connection', { kind: 'network', message: 'connection reset' }],
    ['a 504 without a code', { kind: 'http', status: 504, codes: [] }],
  ])('after %s the booked conversion is found in the history, never accepted again', async (_name, failure) => {
    // Booked on the backend; only the answer goes missing.
    const hook = await acceptFailing(failure, true);
    const check = store.getState().convert.acceptCheck;
    expect(check).toMatchObject({ phase: 'found', quoteId: 'q1', conversion: { conversion_id: 'c1', amount_out: '0.00099' } });
    expect(accepts()).toHaveLength(1);
    expect(ipc.calls.some(([c, a]) => c === 'api_call' && (a.req as Req).path === '/peatio/account/balances')).toBe(true);
    await hook.unmount();
  });

  it('not found after the re-checks: uncertain, no accept until a fresh history check', async () => {
    const hook = await acceptFailing({ kind: 'timeout', message: 'timed out' });
    expect(store.getState().convert.acceptCheck?.phase).toBe('checking');
    await advance(1_500);
    expect(history()).toBe(2);
    await advance(3_500);
    expect(history()).toBe(3);
    expect(store.getState().convert.acceptCheck?.phase).toBe('uncertain');

    // Nothing can be accepted while uncertain, whatever the price does.
    await hook.rerender(input('51'));
    await advance(400);
    await act(async () => hook.result.current.accept(() => undefined));
    expect(accepts()).toHaveLength(1);

    // A fresh look that finds it booked after all opens its result.
    booked = [row('0.001')];
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'found', conversion: { amount_out: '0.001' } });
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it('a clean history ends it only once it was asked for 30 s after the accept; until then nothing is offered', async () => {
    const hook = await acceptFailing({ kind: 'network', message: 'down' });
    await advance(5_000);
    expect(store.getState().convert.acceptCheck?.phase).toBe('uncertain');
    // The history lags: a check now lists nothing, and that proves nothing.
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck?.phase).toBe('uncertain');
    expect(hook.result.current.sureAt! - Date.now()).toBeGreaterThan(20_000);
    // Meanwhile the form is held: no price, no countdown, no renewal, however long the user waits.
    expect(hook.result.current.quote).toBeNull();
    const asked = quotes().length;
    await hook.rerender(input('51'));
    await advance(20_000);
    expect(quotes()).toHaveLength(asked);
    expect(hook.result.current).toMatchObject({ quote: null, secondsLeft: 0 });
    await advance(10_000);
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(hook.result.current.outcome).toEqual({ tone: 'info', key: 'convert.check.notBooked' });
    acceptAnswer = (req) => conversionAnswer(req.body!.json!.quote_id!);
    await hook.rerender(input('52'));
    await advance(400);
    const done = vi.fn();
    await act(async () => hook.result.current.accept(done));
    await flush();
    expect(accepts()).toHaveLength(2);
    expect(done).toHaveBeenCalled();
    await hook.unmount();
  });

  it('a conversion the history shows as failed booked nothing: the error, and convert again', async () => {
    booked = [{ ...row('0'), state: 'failed' }];
    const hook = await acceptFailing({ kind: 'timeout', message: 'timed out' });
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(hook.result.current.outcome).toEqual({ tone: 'danger', key: 'convert.errors.generic' });
    await hook.unmount();
  });

  it.each([
    ['an uncertain ledger', { kind: 'http', status: 409, codes: ['convert.ledger_ambiguous'] }],
    ['a used quote', { kind: 'http', status: 409, codes: ['convert.quote_used'] }],
  ])('%s is looked for in the history, and found there', async (_name, failure) => {
    const show = vi.spyOn(toast, 'show');
    const hook = await acceptFailing(failure, true);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'found', quoteId: 'q1' });
    expect(show).not.toHaveBeenCalled();
    expect(hook.result.current.outcome).toBeNull();
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it('an uncertain ledger not found is uncertain, and nothing can be accepted', async () => {
    const hook = await acceptFailing({ kind: 'http', status: 409, codes: ['convert.ledger_ambiguous'] });
    await advance(5_000);
    expect(store.getState().convert.acceptCheck?.phase).toBe('uncertain');
    await hook.rerender(input('52'));
    await advance(400);
    await act(async () => hook.result.current.accept(() => undefined));
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it('a used quote is resolved through the history, never as a stale price', async () => {
    const show = vi.spyOn(toast, 'show');
    const hook = await acceptFailing({ kind: 'http', status: 409, codes: ['convert.quote_used'] }, true);
    expect(show).not.toHaveBeenCalled();
    expect(quotes()).toHaveLength(1);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'found', quoteId: 'q1' });
    await hook.unmount();
  });
});
