// @vitest-environment jsdom
// Live balances against the refresh: the stream's pushes and the wallets answers, through the real
// store, the real wiring and the core's event and command edge.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { applySessionState } from '../../data/auth/authSlice';
import { fetchWallets } from '../../data/wallet/walletSlice';
import { balanceOf } from '../../features/withdraw/sendContext';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import { useDataRefresh } from './useDataRefresh';

type Req = { method: string; path: string };
type Row = { currency: string; balance: string; locked: string };

const usdt = {
  id: 'usdt',
  name: 'Tether',
  price: '1',
  type: 'coin',
  precision: 6,
  position: 1,
  networks: [{ blockchain_key: 'tron', network_currency: { id: 'usdt.trc20', precision: 6, withdraw_fee: '1' } }],
};
const btc = { id: 'btc', name: 'Bitcoin', price: '60000', type: 'coin', precision: 8, position: 2, networks: [] };
const rows = (trc20: string, btc = '1'): Row[] => [
  { currency: 'usdt.trc20', balance: trc20, locked: '0' },
  { currency: 'btc', balance: btc, locked: '0' },
];

let ipc: FakeIpc;
// The balances requests not answered yet, in the order they were made.
let waiting: ((rows: Row[]) => void)[];

const T0 = Date.parse('2026-12-16T10:00:00Z');
const at = (ms: number) => vi.setSystemTime(T0 + ms);
const available = (store: AppStore) => balanceOf(store.getState().wallet.wallets, 'usdt', 'usdt.trc20').free;

async function answer(index: number, balances: Row[]) {
  await act(async () => {
    waiting[index]!(balances);
    await flush();
  });
}

async function signedInShell() {
  const store = createAppStore();
  store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'u1@vorlo.test', deviceRegistered: true, bioUnlock: false }));
  const hook = await renderHook(useDataRefresh, undefined, store);
  await act(() => flush());
  return { store, hook };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  at(0);
  waiting = [];
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      if (req.path === '/peatio/public/currencies') return { status: 200, headers: {}, data: [usdt, btc] };
      if (req.path === '/peatio/account/balances') return new Promise((resolve) => waiting.push((data) => resolve({ status: 200, headers: {}, data })));
      throw { kind: 'http', status: 404, codes: [] };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a push and a wallets answer', () => {
  it('an answer asked for before the push keeps the pushed balance; one asked for after it wins', async () => {
    const { store, hook } = await signedInShell();
    await answer(0, rows('50'));
    expect(available(store)).toBe('50');

    // A refresh goes out; the send's debit is pushed before its answer, which tells the old balance.
    at(1_000);
    void store.dispatch(fetchWallets());
    at(2_000);
    await act(async () => ipc.emit('ws:balances', rows('30', '0.5')));
    expect(available(store)).toBe('30');
    await answer(1, rows('50'));
    expect(available(store)).toBe('30');
    expect(store.getState().wallet.wallets.find((w) => w.currency === 'btc')?.balance).toBe('0.5');

    // Asked for after the push, an answer is the newer one.
    at(3_000);
    void store.dispatch(fetchWallets());
    await answer(2, rows('25', '0.5'));
    expect(available(store)).toBe('25');
    await hook.unmount();
  });

  it('a push that came before the first wallets arrived is not undone by them', async () => {
    const { store, hook } = await signedInShell();
    at(500);
    await act(async () => ipc.emit('ws:balances', rows('30')));
    await answer(0, rows('50'));
    expect(available(store)).toBe('30');
    await hook.unmount();
  });
});
