// @vitest-environment jsdom
// A convert accept whose outcome is unknown, through the real store, the real thunks and the core's
// key-value commands: what outlives a page reload, a sign-out and another user's sign-in.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { setStorageBackend } from '../../shared/storage';
import { toast } from '../../shared/ui/toast';
import { applySessionState } from '../../data/auth/authSlice';
import { PENDING_ACCEPT_STORAGE_KEY } from '../../data/convert/pendingAccept';
import type { ConvertPair } from '../../data/convert/convertSlice';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import { useConvertQuote, type QuoteInput } from './useConvertQuote';

type Req = { method: string; path: string; body?: { json?: Record<string, string> }; idempotencyKey?: string };

const pair: ConvertPair = { from: 'usdt', to: 'trx', enabled: true, min_usd: '5' };
const input: QuoteInput = { pair, amount: '20', q: 20, valid: true };
const LOST = { kind: 'timeout', message: 'timed out' };

let ipc: FakeIpc;
let kv: Map<string, string>;
let quoteCount: number;
let history: Record<string, unknown>[];
let acceptAnswers: (() => unknown)[];
// The core's file cannot be written (a full disk): as the core does, the value is held all the same
// and the write answers an error.
let kvRefuses: boolean;

const requests = (path: string) => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === path).map(([, a]) => a.req as Req);
const accepts = () => requests('/convert/accept');
const stored = (): Record<string, unknown> => JSON.parse(kv.get(PENDING_ACCEPT_STORAGE_KEY) ?? '{}');
const signedIn = (uid: string) => applySessionState({ status: 'active', uid, email: `${uid}@vorlo.test`, deviceRegistered: true, bioUnlock: false });
const signedOut = () => applySessionState({ status: 'none', deviceRegistered: false, bioUnlock: false });
const row = (quoteId: string, state: string) => ({ quote_id: quoteId, conversion_id: `c_${quoteId}`, from: 'usdt', to: 'trx', amount_in: '20', amount_out: '90', state });

// A new page: a new store over the same core storage.
function newPage(uid = 'U1'): AppStore {
  const store = createAppStore();
  store.dispatch(signedIn(uid));
  return store;
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    await flush();
  });
}

// The convert screen's quote life, open with 20 USDT typed, once its first answers are in.
async function openConvert(store: AppStore) {
  const hook = await renderHook(useConvertQuote, input, store);
  await advance(400);
  return hook;
}

async function pressAccept(hook: Awaited<ReturnType<typeof openConvert>>) {
  const done = vi.fn();
  await act(async () => hook.result.current.accept(done));
  await advance(0);
  return done;
}

// An accept whose answer is lost, then the page starts again (a web-process crash) and the user
// opens convert with 20 USDT typed again (`meanwhile` runs before it starts again).
async function lostThenReload(meanwhile: () => void = () => undefined) {
  const first = await openConvert(newPage());
  acceptAnswers.push(() => {
    throw LOST;
  });
  await pressAccept(first);
  await advance(5_000);
  await first.unmount();
  meanwhile();
  const store = newPage();
  return { store, hook: await openConvert(store) };
}

// Presses accept while the record's write waits; answers the call that lets it finish.
async function acceptWhileKept(hook: Awaited<ReturnType<typeof openConvert>>) {
  let written!: () => void;
  const write = ipc.handlers.kv_set!;
  ipc.handlers.kv_set = (a) => new Promise<void>((resolve) => (written = () => resolve(write(a) as undefined)));
  await act(async () => void hook.result.current.accept(() => undefined));
  ipc.handlers.kv_set = write;
  return () => written();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse('2026-12-16T10:00:00Z'));
  kv = new Map();
  quoteCount = 0;
  history = [];
  acceptAnswers = [];
  kvRefuses = false;
  ipc = createFakeIpc({
    kv_get: (a) => kv.get(String(a.key)) ?? null,
    kv_set: (a) => {
      kv.set(String(a.key), String(a.value));
      if (kvRefuses) throw { kind: 'bridge', message: 'No space left on device' };
    },
    kv_remove: (a) => void kv.delete(String(a.key)),
    api_call: (args) => {
      const req = args.req as Req;
      if (req.path === '/convert/quote') {
        quoteCount += 1;
        return { status: 201, data: { quote_id: `q${quoteCount}`, from: 'usdt', to: 'trx', amount_in: '20', amount_out: '90', price: '4.5', ttl_s: 15, mode: 'live' } };
      }
      if (req.path === '/convert/accept') {
        const answer = acceptAnswers.shift() ?? (() => ({ status: 201, data: row(req.body!.json!.quote_id!, 'done') }));
        return answer();
      }
      if (req.path === '/convert/history') return { status: 200, data: { conversions: history } };
      return { status: 200, data: [] };
    },
  });
  installFakeIpc(ipc);
  const bridge = createDesktopBridge();
  setBridge(bridge);
  setStorageBackend(bridge.kv);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a convert accept whose record cannot be written', () => {
  it('does not go out, says so, and converts once the record can be written', async () => {
    const error = vi.spyOn(toast, 'error');
    const store = newPage();
    const hook = await openConvert(store);
    kvRefuses = true;
    const done = await pressAccept(hook);
    expect(accepts()).toHaveLength(0);
    expect(done).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("This computer couldn't save a record of this conversion, so nothing was converted. Check the free disk space and try again.");
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(stored()).toEqual({});

    kvRefuses = false;
    await advance(400);
    await pressAccept(hook);
    expect(accepts()).toHaveLength(1);
    expect(stored()).toEqual({});
    await hook.unmount();
  });
});

describe('a convert accept whose answer is lost', () => {
  it('survives a page reload: the form is held, the next accept is not sent, and a history that covers it ends it', async () => {
    const { store, hook } = await lostThenReload();
    expect(stored()).toMatchObject({ U1: { quoteId: 'q1', quote: { quote_id: 'q1', amount_in: '20' } } });
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    expect(requests('/convert/history').length).toBe(4);
    expect(hook.result.current).toMatchObject({ quote: null, secondsLeft: 0 });
    await advance(20_000);
    await pressAccept(hook);
    expect(quoteCount).toBe(1);
    expect(accepts()).toHaveLength(1);

    // Asked 30 s after the accept, the history still lists none: nothing was booked.
    const info = vi.spyOn(toast, 'info');
    await advance(5_000);
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(info).toHaveBeenCalledWith("The conversion isn't in your history: nothing was converted. You can convert again.");
    expect(stored()).toEqual({});
    await advance(400);
    const done = await pressAccept(hook);
    expect(accepts().map((r) => r.idempotencyKey)).toEqual(['q1', 'q2']);
    expect(done).toHaveBeenCalled();
    expect(stored()).toEqual({});
    await hook.unmount();
  });

  it('checks the history again by itself once it can tell for sure', async () => {
    const { store, hook } = await lostThenReload();
    const asked = requests('/convert/history').length;
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain' });
    // Nobody presses "Check again": at 30 s after the accept the history is asked, and it ends.
    await advance(20_000);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain' });
    await advance(5_000);
    expect(requests('/convert/history').length).toBe(asked + 1);
    expect(store.getState().convert.acceptCheck).toBeNull();
    await hook.unmount();
  });

  it('is kept before the accept goes out, so a page that dies while it is on its way leaves it held', async () => {
    const first = await openConvert(newPage());
    acceptAnswers.push(() => new Promise(() => undefined));
    await act(async () => void first.result.current.accept(() => undefined));
    await advance(0);
    expect(accepts()).toHaveLength(1);
    expect(stored()).toMatchObject({ U1: { quoteId: 'q1', acceptedAt: Date.now() } });

    const store = newPage();
    const hook = await openConvert(store);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    await pressAccept(hook);
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it.each([
    ['shows the conversion: its result opens', 'done', { phase: 'found', conversion: { conversion_id: 'c_q1' } }],
    ['shows it failed: nothing was booked', 'failed', null],
  ])('after a reload, a history that %s, and the stored accept ends', async (_name, state, check) => {
    const error = vi.spyOn(toast, 'error');
    const { store, hook } = await lostThenReload(() => (history = [row('q1', state)]));
    if (check === null) expect(store.getState().convert.acceptCheck).toBeNull();
    else expect(store.getState().convert.acceptCheck).toMatchObject(check);
    if (state === 'failed') expect(error).toHaveBeenCalledWith('Conversion failed. Please try again.');
    expect(stored()).toEqual({});
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it('a sign-out and sign-in of the same user keeps the form held; another user sees none of it and converts', async () => {
    const store = newPage('U1');
    const hook = await openConvert(store);
    acceptAnswers.push(() => {
      throw LOST;
    });
    await pressAccept(hook);
    await advance(5_000);
    expect(store.getState().convert.acceptCheck?.phase).toBe('uncertain');

    await act(async () => void store.dispatch(signedOut()));
    expect(store.getState().convert.acceptCheck).toBeNull();
    await act(async () => void store.dispatch(signedIn('U2')));
    await advance(400);
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(hook.result.current.quote?.quote_id).toBe('q2');
    await pressAccept(hook);
    expect(accepts().map((r) => r.idempotencyKey)).toEqual(['q1', 'q2']);
    expect(Object.keys(stored())).toEqual(['U1']);

    await act(async () => void store.dispatch(signedOut()));
    await act(async () => void store.dispatch(signedIn('U1')));
    await advance(400);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    expect(hook.result.current.quote).toBeNull();
    await pressAccept(hook);
    expect(accepts()).toHaveLength(2);
    await hook.unmount();
  });

  it.each([
    ['an error list', () => ({ errors: ['server.internal_error'] })],
    ["another quote's conversion", () => row('q9', 'done')],
    ['its quote without a conversion id', () => ({ ...row('q1', 'done'), conversion_id: '' })],
    ['other amounts than the quote', () => ({ ...row('q1', 'done'), amount_out: '900' })],
  ])('an accept answered 200 with %s is not the booking: the form is held until the history tells', async (_name, body) => {
    const store = newPage();
    const hook = await openConvert(store);
    acceptAnswers.push(() => ({ status: 200, data: body() }));
    const done = await pressAccept(hook);
    expect(done).not.toHaveBeenCalled();
    await advance(5_000);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    expect(store.getState().convert.lastConversion).toBeNull();
    expect(stored()).toMatchObject({ U1: { quoteId: 'q1' } });
    expect(hook.result.current.quote).toBeNull();
    await pressAccept(hook);
    expect(accepts()).toHaveLength(1);

    // The history shows the booking: that is the result.
    history = [row('q1', 'done')];
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'found', conversion: { conversion_id: 'c_q1' } });
    expect(stored()).toEqual({});
    expect(accepts()).toHaveLength(1);
    await hook.unmount();
  });

  it('a sign-out while it is being kept sends nothing and keeps nothing', async () => {
    const store = newPage();
    const hook = await openConvert(store);
    const written = await acceptWhileKept(hook);
    await act(async () => void store.dispatch(signedOut()));
    written();
    await advance(0);
    expect(accepts()).toHaveLength(0);
    expect(stored()).toEqual({});
    await hook.unmount();
  });

  it('an answer that booked nothing ends it, and a damaged stored entry holds nothing', async () => {
    kv.set(PENDING_ACCEPT_STORAGE_KEY, JSON.stringify({ U1: { quoteId: 7, acceptedAt: 'soon' }, U9: { quoteId: 'x', acceptedAt: 1 } }));
    const store = newPage();
    const hook = await openConvert(store);
    expect(store.getState().convert.acceptCheck).toBeNull();
    acceptAnswers.push(() => {
      throw { kind: 'http', status: 422, codes: ['convert.quote_expired'] };
    });
    await pressAccept(hook);
    expect(accepts()).toHaveLength(1);
    expect(stored()).toEqual({ U9: { quoteId: 'x', acceptedAt: 1 } });
    expect(store.getState().convert.acceptCheck).toBeNull();
    await hook.unmount();
  });
});

describe('an accept answered with its conversion not done', () => {
  it.each(['pending', 'processing'])('%s holds the form as a lost accept does, until the history shows it settled', async (state) => {
    const store = newPage();
    const hook = await openConvert(store);
    acceptAnswers.push(() => ({ status: 201, data: row('q1', state) }));
    history = [row('q1', state)];
    const done = await pressAccept(hook);
    await advance(6_000);
    // Never shown as received: no result, the record kept, the form held and no new quote.
    expect(done).not.toHaveBeenCalled();
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    expect(stored()).toMatchObject({ U1: { quoteId: 'q1' } });
    expect(hook.result.current.held).toBe(true);
    // Long after the accept, a history that still lists it unsettled does not clear it.
    await advance(30_000);
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'uncertain' });
    const quotes = requests('/convert/quote').length;
    await act(async () => void hook.result.current.accept(() => undefined));
    await advance(1_000);
    expect(accepts()).toHaveLength(1);
    expect(requests('/convert/quote')).toHaveLength(quotes);
    // Done at last: found, and its result is shown.
    history = [row('q1', 'done')];
    await act(async () => hook.result.current.recheck());
    await advance(0);
    expect(store.getState().convert.acceptCheck).toMatchObject({ phase: 'found', conversion: { state: 'done' } });
    expect(stored()).toEqual({});
    await hook.unmount();
  });

  it('failed booked nothing: it ends, and the next accept goes out', async () => {
    const store = newPage();
    const hook = await openConvert(store);
    acceptAnswers.push(() => ({ status: 201, data: row('q1', 'failed') }));
    const done = await pressAccept(hook);
    expect(done).not.toHaveBeenCalled();
    expect(store.getState().convert.acceptCheck).toBeNull();
    expect(stored()).toEqual({});
    await hook.unmount();
  });
});

describe("a convert accept and the session it was confirmed in", () => {
  it('confirmed just before a lock, it does not go out after the PIN unlock', async () => {
    const store = newPage();
    const hook = await openConvert(store);
    const written = await acceptWhileKept(hook);
    // Locked while its record is being written, then unlocked with the PIN: the same user, signed
    // in again, but another session.
    await act(async () => {
      store.dispatch(applySessionState({ status: 'locked', uid: 'U1', deviceRegistered: true, bioUnlock: false }));
      store.dispatch(signedIn('U1'));
    });
    expect(store.getState().auth.isAuthenticated).toBe(true);
    written();
    await advance(0);
    expect(accepts()).toHaveLength(0);
    expect(stored()).toEqual({});
    await hook.unmount();
  });
});
