// @vitest-environment jsdom
// Unresolved sends through the real store, the real thunks and the bridge: what outlives the send
// screen, a page reload, a lock and a sign-out.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { setStorageBackend } from '../../shared/storage';
import { applySessionState } from '../../data/auth/authSlice';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import type { Beneficiary } from '../beneficiaries';
import type { SendSubmission } from './submitter';
import { earlierSendFor, loadUnresolvedSends, selectEarlierOf, selectUnresolvedOf, UNRESOLVED_STORAGE_KEY } from './unresolved';
import { useWithdrawSubmit } from './useWithdrawSubmit';

type Req = { method: string; path: string; query?: Record<string, string>; idempotencyKey?: string; body?: { form?: [string, string][] } };

const ADDR = 'TXyz1234567890abcdefghijkLMNOPQ';
const saved: Beneficiary = { id: 7, currency: 'usdt.trc20', name: 'Ali', state: 'active', data: { address: ADDR } };
const send: SendSubmission = { currency: 'usdt.trc20', address: ADDR, gross: '30', note: '', saved, newName: 'Tether wallet' };
const row = { id: 41, type: 'withdraw', currency: 'usdt.trc20', rid: ADDR, amount: '29', fee: '1', state: 'processing', created_at: '2026-12-16T10:00:05Z' };
const t = (key: string) => key;

let ipc: FakeIpc;
let kv: Map<string, string>;
// The core's file cannot be written (a full disk): as the core does, the value is held all the same
// and the write answers an error.
let kvRefuses: boolean;
let backend: { withdraw: (req: Req) => unknown; transactions: (req: Req) => unknown };

const posts = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/peatio/account/withdraws').map(([, a]) => a.req as Req);

const signedIn = (uid: string) => applySessionState({ status: 'active', uid, email: `${uid}@vorlo.test`, deviceRegistered: true, bioUnlock: false });

function newStore(uid = 'U1'): AppStore {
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

// Submits from a freshly mounted send screen and lets the re-checks run; the screen then closes.
async function submitOnce(store: AppStore, otp: string) {
  const hook = await renderHook(useWithdrawSubmit, t, store);
  let answer: unknown;
  await act(async () => {
    hook.result.current.prepare('usdt.trc20');
    await flush();
    void hook.result.current.submit(send, otp).then((a) => (answer = a));
    await flush();
  });
  await advance(6_000);
  await hook.unmount();
  return answer;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse('2026-12-16T10:00:00Z'));
  kv = new Map();
  kvRefuses = false;
  setStorageBackend({
    getItem: async (key) => kv.get(key) ?? null,
    setItem: async (key, value) => {
      kv.set(key, value);
      if (kvRefuses) throw new Error('No space left on device');
    },
    removeItem: async (key) => void kv.delete(key),
  });
  backend = {
    // The request reaches the backend, the answer is lost on the way back.
    withdraw: () => {
      throw { kind: 'network', message: 'connection reset' };
    },
    transactions: () => ({ status: 200, data: [] }),
  };
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      if (req.path === '/peatio/account/withdraws') return backend.withdraw(req);
      if (req.path === '/peatio/account/transactions') return backend.transactions(req);
      return { status: 200, data: [] };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a send whose outcome is unknown', () => {
  it('left and opened again, the same send goes out once: found when it shows, refused while it cannot be told', async () => {
    const store = newStore();
    expect(await submitOnce(store, '111111')).toMatchObject({ ok: false, failure: { kind: 'close' } });
    // The transactions fail for a while: the same send from a new screen is refused, not sent.
    backend.transactions = () => {
      throw { kind: 'http', status: 503, codes: [] };
    };
    expect(await submitOnce(store, '222222')).toMatchObject({ ok: false, failure: { kind: 'unknown' } });
    expect(posts()).toHaveLength(1);
    // They come back with the withdrawal: it is that send's result.
    backend.transactions = () => ({ status: 200, data: [row] });
    expect(await submitOnce(store, '333333')).toMatchObject({ ok: true, outcome: { kind: 'reconciled', row: { id: 41 } } });
    expect(posts()).toHaveLength(1);
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
  });

  it('after a page reload the record is found, and the same send again carries its key', async () => {
    await submitOnce(newStore(), '111111');
    expect(JSON.parse(kv.get(UNRESOLVED_STORAGE_KEY)!).U1).toHaveLength(1);
    // A new page: a new store over the same core storage. The backend now answers: the replay of
    // the same key is the same withdrawal.
    backend.withdraw = () => ({ status: 201, data: row });
    const store = newStore();
    await store.dispatch(loadUnresolvedSends());
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ gross: '30', sending: false }]);
    expect(await submitOnce(store, '222222')).toMatchObject({ ok: true, outcome: { kind: 'sent', row: { id: 41 } } });
    const [first, second] = posts();
    expect(second.idempotencyKey).toBe(first.idempotencyKey);
    expect(kv.get(UNRESOLVED_STORAGE_KEY)).toBe('{}');
  });

  it('a sign-out keeps it for the same user and never shows it to another', async () => {
    const store = newStore();
    await submitOnce(store, '111111');
    store.dispatch(applySessionState({ status: 'none', deviceRegistered: false, bioUnlock: false }));
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    store.dispatch(signedIn('U2'));
    await store.dispatch(loadUnresolvedSends());
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    store.dispatch(applySessionState({ status: 'none', deviceRegistered: false, bioUnlock: false }));
    store.dispatch(signedIn('U1'));
    await store.dispatch(loadUnresolvedSends());
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ uid: 'U1', gross: '30' }]);
  });

  it('a lock while the send is on its way settles it and keeps it unresolved for after the unlock', async () => {
    const store = newStore();
    let answer!: (value: unknown) => void;
    backend.withdraw = () => new Promise((resolve) => (answer = resolve));
    const hook = await renderHook(useWithdrawSubmit, t, store);
    let result: unknown;
    await act(async () => {
      void hook.result.current.submit(send, '111111').then((a) => (result = a));
      await flush();
    });
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ sending: true }]);
    expect(store.getState().withdraw.status).toBe('sending');
    await act(async () => {
      store.dispatch(applySessionState({ status: 'locked', uid: 'U1', deviceRegistered: true, bioUnlock: false }));
      // The backend made it; the answer comes after the lock.
      answer({ status: 201, data: row });
      await flush();
    });
    expect(result).toEqual({ ok: false, failure: { kind: 'dropped' } });
    expect(store.getState().withdraw).toMatchObject({ status: 'idle', isLoading: false });
    expect(hook.result.current.busy).toBe(false);
    await hook.unmount();
    store.dispatch(signedIn('U1'));
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ sending: false, reuseKey: true }]);
  });
});

// A backend that books each withdrawal as it is asked, lists its withdrawals while the history is
// up, and can lose the answer to a send or answer a look late.
function bookingBackend() {
  const state = {
    booked: [] as Record<string, unknown>[],
    // Each look at the withdrawals, in turn: 'up', 'down' (503) or a delay in ms; then `history`.
    looks: [] as ('up' | 'down' | number)[],
    history: 'up' as 'up' | 'down',
    // What the next send does: booked and its answer lost (the history going `after`), booked and
    // answered, booked and answered with a server error, or never reaching the backend (a 504
    // without codes).
    next: [] as ('lost' | 'answered' | 'gateway' | { status: number; code: string })[],
    after: 'up' as 'up' | 'down',
  };
  const list = () => ({ status: 200, data: [...state.booked].reverse() });
  backend.transactions = () => {
    const look = state.looks.shift() ?? state.history;
    if (look === 'down') throw { kind: 'http', status: 503, codes: [] };
    if (typeof look === 'number') return new Promise((resolve) => setTimeout(() => resolve(list()), look));
    return list();
  };
  backend.withdraw = (req) => {
    const form = Object.fromEntries(req.body?.form ?? []);
    const what = state.next.shift() ?? 'answered';
    if (what === 'gateway') throw { kind: 'http', status: 504, codes: [] };
    const made = {
      id: 50 + state.booked.length,
      type: 'withdraw',
      currency: form.currency,
      rid: ADDR,
      amount: String(Number(form.amount) - 1),
      fee: '1',
      state: 'processing',
      note: form.note ?? '',
      created_at: new Date(Math.floor(Date.now() / 1000) * 1000).toISOString().replace('.000Z', 'Z'),
    };
    state.booked.push(made);
    if (what === 'answered') return { status: 201, data: made };
    state.history = state.after;
    if (typeof what === 'object') throw { kind: 'http', status: what.status, codes: [what.code], data: { errors: [what.code] } };
    throw { kind: 'network', message: 'connection reset' };
  };
  return state;
}

const amounts = () => posts().map((p) => Object.fromEntries(p.body?.form ?? []).amount);

// One submit from a mounted screen, its look at the withdrawals started `typedAfterMs` before the
// code is typed; the re-checks run out.
async function submitWith(store: AppStore, submission: SendSubmission, otp: string, typedAfterMs = 0) {
  const hook = await renderHook(useWithdrawSubmit, t, store);
  let answer: unknown;
  await act(async () => {
    hook.result.current.prepare(submission.currency);
    await flush();
  });
  await advance(typedAfterMs);
  await act(async () => {
    void hook.result.current.submit(submission, otp).then((a) => (answer = a));
    await flush();
  });
  await advance(15_000);
  return { answer, hook };
}

describe('a server error after the withdrawal was booked', () => {
  it.each([
    [500, 'server.internal_error'],
    [502, 'gateway.bad_gateway'],
    [503, 'service.unavailable'],
  ])('%i %s is never told as failed, and the same send again books nothing new', async (status, code) => {
    const server = bookingBackend();
    server.next = [{ status, code }];
    // The history lags behind while the send is checked.
    server.after = 'down';
    const store = newStore();
    const first = await submitWith(store, send, '111111');
    expect(first.answer).toEqual({ ok: false, failure: { kind: 'unknown', message: 'withdraw.errors.unknownOutcome' } });
    await first.hook.unmount();
    // Kept with its key, for the next attempt to look for first.
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ gross: '30', reuseKey: true, sending: false }]);

    server.history = 'up';
    const again = await submitWith(store, send, '222222');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', earlier: true, row: { id: 50 } } });
    await again.hook.unmount();
    expect(posts()).toHaveLength(1);
    expect(server.booked).toHaveLength(1);
  });

  it('found at the re-check, it is the send\'s result', async () => {
    const server = bookingBackend();
    server.next = [{ status: 500, code: 'server.internal_error' }];
    const { answer, hook } = await submitWith(newStore(), send, '111111');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', row: { id: 50 } } });
    await hook.unmount();
  });
});

describe('an earlier send whose outcome is unknown and the sends after it', () => {
  it.each<[string, ('up' | 'down' | number)[], number]>([
    ['the look at the withdrawals failed while the review opened', ['down'], 0],
    ['the look answered slowly and the code was typed first', [6_000], 1_000],
  ])('%s: the send waits for its evidence, is found once listed, and a later send goes out', async (_name, looks, typedAfterMs) => {
    const server = bookingBackend();
    server.looks = looks;
    server.next = ['lost'];
    server.after = 'down';
    const store = newStore();
    const first = await submitWith(store, send, '111111', typedAfterMs);
    expect(first.answer).toMatchObject({ ok: false, failure: { kind: 'unknown' } });
    expect(server.booked).toHaveLength(1);
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    expect(record.baseline).not.toBeNull();

    // The history recovers and lists it: "Check again" finds it.
    server.history = 'up';
    expect(await first.hook.result.current.check(record)).toMatchObject({ kind: 'created', outcome: { kind: 'reconciled', row: { id: 50 } } });
    await first.hook.unmount();
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);

    // A later send of another amount goes out.
    const later = await submitWith(store, { ...send, gross: '12' }, '222222');
    expect(later.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    expect(amounts()).toEqual(['30', '12']);
    await later.hook.unmount();
  });

  it('a send while the withdrawals stay unreadable goes nowhere: nothing is sent that could not be found again', async () => {
    const server = bookingBackend();
    server.history = 'down';
    const { answer, hook } = await submitWith(newStore(), send, '111111');
    expect(answer).toEqual({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.noBaseline', paused: true } });
    expect(posts()).toHaveLength(0);
    await hook.unmount();
  });

  it('another send made meanwhile goes out as reviewed, and the earlier one is told as itself', async () => {
    const server = bookingBackend();
    server.next = ['lost'];
    server.after = 'down';
    const store = newStore();
    await (await submitWith(store, send, '111111')).hook.unmount();
    server.history = 'up';

    const { answer, hook } = await submitWith(store, { ...send, gross: '40' }, '222222');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'sent', row: { id: 51 }, submission: { gross: '40' } } });
    expect(amounts()).toEqual(['30', '40']);
    expect(server.booked.map((w) => w.amount)).toEqual(['29', '39']);
    expect(selectEarlierOf(store.getState(), 'usdt.trc20')).toMatchObject([
      { gross: '30', address: ADDR, outcome: 'created', at: Date.parse('2026-12-16T10:00:00Z') },
    ]);
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    await hook.unmount();
  });

  it('the same send again after it was made stops there: the earlier one, nothing new sent', async () => {
    const server = bookingBackend();
    server.next = ['lost'];
    server.after = 'down';
    const store = newStore();
    await (await submitWith(store, send, '111111')).hook.unmount();
    server.history = 'up';
    const { answer, hook } = await submitWith(store, send, '222222');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', earlier: true, row: { id: 50 } } });
    expect(posts()).toHaveLength(1);
    expect(selectEarlierOf(store.getState(), 'usdt.trc20')).toEqual([]);
    await hook.unmount();
  });

  it('the same send after an answer that never came completes it, with its note; a review that showed otherwise sends nothing', async () => {
    const server = bookingBackend();
    server.next = ['gateway'];
    const store = newStore();
    const first = await submitWith(store, { ...send, note: 'Invoice 17' }, '111111');
    expect(first.answer).toMatchObject({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notCreated' } });
    await first.hook.unmount();

    // What the review shows for 30 to the same address: that earlier send, and its note.
    const earlier = earlierSendFor(selectUnresolvedOf(store.getState(), 'usdt.trc20'), send);
    expect(earlier).toMatchObject({ gross: '30', note: 'Invoice 17' });

    // Reviewed as a new send: not what would go out, nothing is sent.
    const stale = await submitWith(store, { ...send, note: 'Invoice 18', completes: null }, '222222');
    expect(stale.answer).toEqual({ ok: false, failure: { kind: 'changed', earlier: true } });
    expect(posts()).toHaveLength(1);
    await stale.hook.unmount();

    const again = await submitWith(store, { ...send, note: 'Invoice 18', completes: earlier!.key }, '333333');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'sent', submission: { note: 'Invoice 17' } } });
    const [firstPost, secondPost] = posts();
    expect(secondPost.idempotencyKey).toBe(firstPost.idempotencyKey);
    expect(server.booked.map((w) => w.note)).toEqual(['Invoice 17']);
    await again.hook.unmount();
  });

  it('a record stored without a baseline still loads; only a row made after it settles it, and while unclear it holds back only its own send', async () => {
    const server = bookingBackend();
    const at = Date.parse('2026-12-16T09:30:00Z');
    const stored = { key: 'old-key', reuseKey: true, currency: 'usdt.trc20', address: ADDR, gross: '30', note: '', beneficiary: saved, createdHere: false, newName: '', baseline: null, at };
    kv.set(UNRESOLVED_STORAGE_KEY, JSON.stringify({ U1: [stored] }));
    const row = (id: number, time: string, state = 'processing') => ({ id, type: 'withdraw', currency: 'usdt.trc20', rid: ADDR, amount: '29', fee: '1', state, created_at: time });
    const store = newStore();
    await store.dispatch(loadUnresolvedSends());
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    expect(record).toMatchObject({ key: 'old-key', baseline: null, at });

    // An identical send from before it, and one made after it still being prepared: unclear.
    server.booked = [row(1, '2026-12-16T09:00:00Z'), row(2, '2026-12-16T09:30:04Z', 'prepared')];
    const hook = await renderHook(useWithdrawSubmit, t, store);
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'unknown' });
    // It holds back the same send, not another amount.
    const same = await submitWith(store, send, '111111');
    expect(same.answer).toMatchObject({ ok: false, failure: { kind: 'unknown' } });
    await same.hook.unmount();
    const other = await submitWith(store, { ...send, gross: '12' }, '222222');
    expect(other.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    await other.hook.unmount();
    expect(amounts()).toEqual(['12']);

    // The row after it goes on: that can only be it.
    server.booked = server.booked.map((w) => (w.id === 2 ? { ...w, state: 'processing' } : w));
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'created', outcome: { row: { id: 2 } } });
    await hook.unmount();
  });
});

describe('a send and the session and storage it depends on', () => {
  it('a record that cannot be written sends nothing and says so', async () => {
    bookingBackend();
    kvRefuses = true;
    const store = newStore();
    const { answer, hook } = await submitWith(store, send, '111111');
    expect(answer).toEqual({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notRecorded' } });
    expect(posts()).toHaveLength(0);
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    // Nothing a reload would take for a send on its way.
    expect(kv.has(UNRESOLVED_STORAGE_KEY)).toBe(false);
    await hook.unmount();
  });

  it('confirmed just before a lock, it goes out neither after the unlock nor twice when sent again', async () => {
    const server = bookingBackend();
    // The look at the latest withdrawals answers slowly (under the core's time-out).
    server.looks = [8_000];
    const store = newStore();
    const hook = await renderHook(useWithdrawSubmit, t, store);
    let answer: unknown;
    await act(async () => {
      hook.result.current.prepare('usdt.trc20');
      void hook.result.current.submit(send, '111111').then((a) => (answer = a));
      await flush();
    });
    // The tray's Lock, then the PIN unlock, while the look is on its way.
    await act(async () => {
      store.dispatch(applySessionState({ status: 'locked', uid: 'U1', deviceRegistered: true, bioUnlock: false }));
      await flush();
    });
    await act(async () => {
      store.dispatch(signedIn('U1'));
      await flush();
    });
    await advance(15_000);
    expect(answer).toEqual({ ok: false, failure: { kind: 'notSent' } });
    expect(posts()).toHaveLength(0);
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    expect(kv.get(UNRESOLVED_STORAGE_KEY) ?? '{}').toBe('{}');
    await hook.unmount();

    // The user sends the same 30 again: one withdrawal.
    const again = await submitWith(store, send, '222222');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    expect(server.booked).toHaveLength(1);
    await again.hook.unmount();
  });

  it('a first attempt\'s dropped answer, arriving after the same send was settled again, leaves storage as it is', async () => {
    const server = bookingBackend();
    let answerFirst!: () => void;
    const booked = backend.withdraw;
    // The first request is slow: the backend books it at once, its answer comes much later.
    backend.withdraw = (req) => {
      const made = booked(req);
      backend.withdraw = booked;
      return new Promise((resolve) => (answerFirst = () => resolve(made)));
    };
    const store = newStore();
    const first = await renderHook(useWithdrawSubmit, t, store);
    let firstAnswer: unknown;
    await act(async () => {
      first.result.current.prepare('usdt.trc20');
      await flush();
      void first.result.current.submit(send, '111111').then((a) => (firstAnswer = a));
      await flush();
    });
    expect(posts()).toHaveLength(1);

    // Signed out and in again: the send form shows the unresolved send, not yet among the
    // withdrawals, and the user sends it again: its key, one withdrawal, "Sent".
    store.dispatch(applySessionState({ status: 'none', deviceRegistered: true, bioUnlock: false }));
    store.dispatch(signedIn('U1'));
    await store.dispatch(loadUnresolvedSends());
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toMatchObject([{ gross: '30', sending: false }]);
    server.booked = [];
    backend.withdraw = () => ({ status: 201, data: { ...row, id: 50 } });
    const again = await submitWith(store, send, '222222');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    const [firstPost, secondPost] = posts();
    expect(secondPost.idempotencyKey).toBe(firstPost.idempotencyKey);
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    await again.hook.unmount();

    // The first request's answer arrives now, dropped: the settled send stays settled.
    await act(async () => {
      answerFirst();
      await flush();
    });
    await advance(6_000);
    expect(firstAnswer).toEqual({ ok: false, failure: { kind: 'dropped' } });
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    expect(kv.get(UNRESOLVED_STORAGE_KEY)).toBe('{}');
    await first.unmount();
  });
});

describe('an unresolved send among many newer withdrawals', () => {
  const at = Date.parse('2026-12-16T09:30:00Z');
  // Stored after a 200 that was no withdrawal record: the same send again gets a new key, so only
  // the withdrawals can tell whether it was made.
  const stored = { key: 'old-key', attempt: 'a', reuseKey: false, currency: 'usdt.trc20', address: ADDR, gross: '30', note: '', beneficiary: saved, createdHere: false, newName: '', baseline: { keys: [], watermark: Date.parse('2026-12-16T09:00:00Z') }, at };
  const OTHER = 'TQrs9876543210zyxwvutsrqpONMLKJ';
  const withdrawal = (id: number, time: number, to = OTHER) => ({ id, type: 'withdraw', currency: 'usdt.trc20', rid: to, amount: '4', fee: '1', state: 'succeed', created_at: new Date(time).toISOString().replace('.000Z', 'Z') });

  // The transactions as the backend pages them: newest first, from `time_from` (s), `limit` a page.
  function history(rows: Record<string, unknown>[]) {
    backend.transactions = (req) => {
      const q = req.query ?? {};
      const from = q.time_from ? Number(q.time_from) * 1000 : -Infinity;
      const limit = Number(q.limit ?? 100);
      const page = Number(q.page ?? 1);
      const listed = rows.filter((r) => Date.parse(String(r.created_at)) >= from).sort((a, b) => Date.parse(String(b.created_at)) - Date.parse(String(a.created_at)));
      return { status: 200, data: listed.slice((page - 1) * limit, page * limit) };
    };
  }

  async function storedSend() {
    kv.set(UNRESOLVED_STORAGE_KEY, JSON.stringify({ U1: [stored] }));
    const store = newStore();
    await store.dispatch(loadUnresolvedSends());
    return store;
  }

  it('pushed out of the latest page by ten newer rows, it is still found: nothing is sent again', async () => {
    const newer = Array.from({ length: 10 }, (_, i) => withdrawal(60 + i, at + 60_000 + i * 1_000));
    history([withdrawal(41, at + 2_000, ADDR), ...newer].map((r) => (r.id === 41 ? { ...r, amount: '29' } : r)));
    const store = await storedSend();
    const { answer, hook } = await submitWith(store, send, '111111');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', earlier: true, row: { id: 41 } } });
    expect(posts()).toHaveLength(0);
    await hook.unmount();
  });

  it('absent only from withdrawals that reach back to it; more than the look can page through stays unclear', async () => {
    const many = Array.from({ length: 300 }, (_, i) => withdrawal(100 + i, at + 10_000 + i * 1_000));
    history(many);
    const store = await storedSend();
    const hook = await renderHook(useWithdrawSubmit, t, store);
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'unknown' });
    const unclear = await submitWith(store, send, '111111');
    expect(unclear.answer).toMatchObject({ ok: false, failure: { kind: 'unknown' } });
    await unclear.hook.unmount();
    expect(posts()).toHaveLength(0);

    // One page fewer: every withdrawal since the send is listed, and it is not among them.
    history(many.slice(0, 150));
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'absent' });
    await hook.unmount();
  });
});

// A backend on its own clock: it dates each withdrawal it books by that clock and answers the
// transactions of a `time_from`/`time_to` window (seconds, the end exclusive) as it reads them.
function clockedBackend(offsetMs: number) {
  ipc.backendOffsetMs = offsetMs;
  const state = {
    booked: [] as Record<string, unknown>[],
    history: 'up' as 'up' | 'down',
    // What each send answers once booked: lost, 201, a 200 with errors, or a 422 create error.
    next: [] as ('lost' | 'answered' | 'errors' | 'createError')[],
    // The list once the next send is booked.
    after: 'up' as 'up' | 'down',
  };
  const stamp = () => new Date(Date.now() + offsetMs).toISOString().replace(/\.\d{3}Z$/, 'Z');
  backend.transactions = (req) => {
    if (state.history === 'down') throw { kind: 'http', status: 503, codes: [] };
    const q = req.query ?? {};
    const from = q.time_from ? Number(q.time_from) * 1000 : -Infinity;
    const to = q.time_to ? Number(q.time_to) * 1000 : Infinity;
    const limit = Number(q.limit ?? 100);
    const page = Number(q.page ?? 1);
    const listed = state.booked.filter((r) => Date.parse(String(r.created_at)) >= from && Date.parse(String(r.created_at)) < to).reverse();
    return { status: 200, data: listed.slice((page - 1) * limit, page * limit) };
  };
  backend.withdraw = (req) => {
    const form = Object.fromEntries(req.body?.form ?? []);
    const made = { id: 1019 + state.booked.length, type: 'withdraw', currency: form.currency, rid: ADDR, amount: String(Number(form.amount) - 1), fee: '1', state: 'submitted', created_at: stamp() };
    state.booked.push(made);
    state.history = state.after;
    state.after = 'up';
    const what = state.next.shift() ?? 'answered';
    if (what === 'lost') throw { kind: 'network', message: 'connection reset' };
    if (what === 'createError') throw { kind: 'http', status: 422, codes: ['account.withdraw.create_error'] };
    if (what === 'errors') return { status: 200, data: { errors: ['account.withdraw.create_error'] } };
    return { status: 201, data: made };
  };
  return state;
}

// The send booked, its answer lost and the list down meanwhile: unresolved, on a backend `offsetMs`
// off this computer's clock.
async function unresolvedOn(offsetMs: number) {
  const server = clockedBackend(offsetMs);
  server.next.push('lost');
  server.after = 'down';
  const store = newStore();
  const first = await submitWith(store, send, '111111');
  expect(first.answer).toMatchObject({ ok: false, failure: { kind: 'unknown' } });
  await first.hook.unmount();
  return { server, store };
}

describe("a send's checks on the backend's clock", () => {
  afterEach(() => {
    ipc.backendOffsetMs = 0;
  });

  it.each([
    ['an hour behind', -3_600_000, 'errors'],
    ['an hour behind', -3_600_000, 'createError'],
    ['an hour ahead', 3_600_000, 'errors'],
    ['an hour ahead', 3_600_000, 'createError'],
  ] as const)('with the backend %s (%i ms), a booked send answered %s is found, and the same send again books nothing', async (_name, offset, answer) => {
    const server = clockedBackend(offset);
    server.next.push(answer);
    const store = newStore();
    const first = await submitWith(store, send, '111111');
    expect(first.answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', row: { id: 1019 } } });
    await first.hook.unmount();
    const again = await submitWith(store, send, '222222');
    expect(again.answer).toMatchObject({ ok: true });
    await again.hook.unmount();
    // The second send is a new one, deliberately: the first was found and shown as sent.
    expect(posts()).toHaveLength(2);
    expect(server.booked).toHaveLength(2);
    // Each check asked for a window on the backend's clock.
    const looks = ipc.calls.map(([, a]) => a.req as Req).filter((r) => r?.path === '/peatio/account/transactions' && r.query?.time_from);
    for (const look of looks) expect(Number(look.query!.time_from) * 1000).toBeLessThanOrEqual(Date.parse(String(server.booked[0].created_at)));
  });

  it('an empty window this computer had to guess proves nothing until the backend tells its clock', async () => {
    const { server, store } = await unresolvedOn(-3_600_000);
    // Stored by an older page: no stamp on the backend's clock.
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    const { serverAt: _a, serverLastAt: _b, ...older } = record;
    server.history = 'up';
    const hook = await renderHook(useWithdrawSubmit, t, store);
    expect(await hook.result.current.check({ ...older, serverAt: null, serverLastAt: null })).toMatchObject({ kind: 'created', outcome: { row: { id: 1019 } } });
    await hook.unmount();
  });
});

describe('a send the backend holds as failed but not final', () => {
  it.each(['errored', 'refunding', 'skipped'])('%s: never "nothing was sent"; the same send is held back until the state is final', async (held) => {
    const { server, store } = await unresolvedOn(0);
    // The backend moves it to a failed state whose funds are still locked; the list answers again.
    server.booked[0].state = held;
    server.history = 'up';
    const hook = await renderHook(useWithdrawSubmit, t, store);
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    expect(await hook.result.current.check(record)).toEqual({ kind: 'held', message: 'withdraw.errors.sendHeld' });
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toHaveLength(1);
    // Its twin is held back, and nothing is booked.
    const twin = await submitWith(store, send, '222222');
    expect(twin.answer).toEqual({ ok: false, failure: { kind: 'held', message: 'withdraw.errors.sendHeld' } });
    await twin.hook.unmount();
    expect(posts()).toHaveLength(1);
    // Another send still goes out.
    const other = await submitWith(store, { ...send, gross: '12' }, '333333');
    expect(other.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    await other.hook.unmount();
    // Final at last: failed outright, the funds back. Only now is nothing sent, and the same send may go.
    server.booked[0].state = 'failed';
    expect(await hook.result.current.check(record)).toEqual({ kind: 'failed', message: 'withdraw.errors.sendFailed' });
    expect(selectUnresolvedOf(store.getState(), 'usdt.trc20')).toEqual([]);
    const after = await submitWith(store, send, '444444');
    expect(after.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    await after.hook.unmount();
    expect(posts()).toHaveLength(3);
    await hook.unmount();
  });

  it('errored that is processed again is the send made: found, never sent twice', async () => {
    const { server, store } = await unresolvedOn(0);
    server.booked[0].state = 'errored';
    server.history = 'up';
    const twin = await submitWith(store, send, '222222');
    expect(twin.answer).toMatchObject({ ok: false, failure: { kind: 'held' } });
    await twin.hook.unmount();
    server.booked[0].state = 'processing';
    const again = await submitWith(store, send, '333333');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', earlier: true, row: { id: 1019 } } });
    await again.hook.unmount();
    expect(posts()).toHaveLength(1);
  });
});

describe('an unresolved send older than many newer withdrawals of its coin', () => {
  it("is found or ruled out in its own window, whatever came after it", async () => {
    const { server, store } = await unresolvedOn(0);
    // An hour later, 350 other withdrawals of the coin since.
    await advance(3_600_000);
    for (let i = 0; i < 350; i += 1) {
      server.booked.push({ id: 2000 + i, type: 'withdraw', currency: 'usdt.trc20', rid: 'TQrs9876543210zyxwvutsrqpONMLKJ', amount: '4', fee: '1', state: 'succeed', created_at: new Date(Date.now() + i * 1_000).toISOString().replace(/\.\d{3}Z$/, 'Z') });
    }
    server.history = 'up';
    const hook = await renderHook(useWithdrawSubmit, t, store);
    const [record] = selectUnresolvedOf(store.getState(), 'usdt.trc20');
    // Not among its window's withdrawals: shown absent (it is checked again before any new send).
    const booked = server.booked.splice(0, 1);
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'absent' });
    // Listed after all: found, however many came after it.
    server.booked.unshift(...booked);
    expect(await hook.result.current.check(record)).toMatchObject({ kind: 'created', outcome: { row: { id: 1019 } } });
    expect(posts()).toHaveLength(1);
    await hook.unmount();
  });
});

describe('a send answered 201 whose record storage would not remove', () => {
  it('after a restart, the next identical send is the user\'s own: the earlier one is told as made, not taken for it', async () => {
    const server = clockedBackend(0);
    const store = newStore();
    // Booked and answered; the disk refuses the record's removal meanwhile.
    const write = backend.withdraw;
    backend.withdraw = (req) => {
      kvRefuses = true;
      return write(req);
    };
    const first = await submitWith(store, send, '111111');
    expect(first.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    await first.hook.unmount();
    kvRefuses = false;
    backend.withdraw = write;
    expect(JSON.parse(kv.get(UNRESOLVED_STORAGE_KEY)!).U1).toHaveLength(1);

    // The page starts again: the record is back, and opening the coin's send screen looks it up.
    const page = newStore();
    await page.dispatch(loadUnresolvedSends());
    expect(selectUnresolvedOf(page.getState(), 'usdt.trc20')).toHaveLength(1);
    const hook = await renderHook(useWithdrawSubmit, t, page);
    await act(async () => {
      await (hook.result.current as { settleRestored?: (c: string) => Promise<void> }).settleRestored?.('usdt.trc20');
    });
    expect(selectUnresolvedOf(page.getState(), 'usdt.trc20')).toEqual([]);
    expect(selectEarlierOf(page.getState(), 'usdt.trc20')).toMatchObject([{ outcome: 'created', gross: '30' }]);
    await hook.unmount();
    // The same 30 again goes out as a new send.
    const again = await submitWith(page, send, '222222');
    expect(again.answer).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    await again.hook.unmount();
    expect(posts()).toHaveLength(2);
    expect(server.booked).toHaveLength(2);
  });
});
