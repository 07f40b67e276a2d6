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
import { loadUnresolvedSends, selectUnresolvedOf, UNRESOLVED_STORAGE_KEY } from './unresolved';
import { useWithdrawSubmit } from './useWithdrawSubmit';

type Req = { method: string; path: string; idempotencyKey?: string; body?: { form?: [string, string][] } };

const ADDR = 'TXyz1234567890abcdefghijkLMNOPQ';
const saved: Beneficiary = { id: 7, currency: 'usdt.trc20', name: 'Ali', state: 'active', data: { address: ADDR } };
const send: SendSubmission = { currency: 'usdt.trc20', address: ADDR, gross: '30', note: '', saved, newName: 'Tether wallet' };
const row = { id: 41, type: 'withdraw', currency: 'usdt.trc20', rid: ADDR, amount: '29', fee: '1', state: 'processing', created_at: '2026-12-16T10:00:05Z' };
const t = (key: string) => key;

let ipc: FakeIpc;
let kv: Map<string, string>;
let backend: { withdraw: (req: Req) => unknown; transactions: () => unknown };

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
  setStorageBackend({
    getItem: async (key) => kv.get(key) ?? null,
    setItem: async (key, value) => void kv.set(key, value),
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
      if (req.path === '/peatio/account/transactions') return backend.transactions();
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
