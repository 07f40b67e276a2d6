// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createAppStore } from '../../app/store';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { renderHook } from '../../test/renderHook';
import { initialWalletState, type Wallet } from '../../data/wallet/walletSlice';
import { ADDRESS_ATTEMPTS, ADDRESS_RETRY_MS, useDepositAddress } from './useDepositAddress';

type Answer = { address: string | null; state: string } | 'fail';
let ipc: FakeIpc;
let answers: Record<string, Answer[]>;
let asked: string[];

const usdt = {
  currency: 'usdt',
  balance: '0',
  locked: '0',
  name: 'Tether',
  type: 'coin',
  fixed: 6,
  iconUrl: '',
  fee: null,
  minWithdrawAmount: null,
  networks: [
    { name: 'TRC20', network_currency: { id: 'usdt.trc20', currency: 'usdt.trc20', deposit_address: null, balance: '0', locked: '0' } },
    { name: 'ERC20', network_currency: { id: 'usdt.erc20', currency: 'usdt.erc20', deposit_address: null, balance: '0', locked: '0' } },
  ],
} as unknown as Wallet;

beforeEach(() => {
  vi.useFakeTimers();
  answers = {};
  asked = [];
  ipc = createFakeIpc({
    api_call: (args) => {
      const { path } = args.req as { path: string };
      const id = path.split('/').pop()!;
      asked.push(id);
      const next = answers[id]?.shift() ?? { address: null, state: 'pending' };
      if (next === 'fail') throw { kind: 'network', codes: [], message: 'connect' };
      return { status: 200, headers: {}, data: { ...next, currencies: [id] } };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => {
  vi.useRealTimers();
});

const store = () => createAppStore({ wallet: { ...initialWalletState, wallets: [usdt] } });
const pause = (ms = ADDRESS_RETRY_MS) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const use = ({ id }: { id: string | null }) => useDepositAddress('usdt', id);

describe('useDepositAddress', () => {
  it('keeps preparing through 14 pauses, then fails; a successful retry shows the address', async () => {
    answers['usdt.trc20'] = [...Array(ADDRESS_ATTEMPTS - 1).fill('fail'), { address: null, state: 'pending' }];
    const hook = await renderHook(use, { id: 'usdt.trc20' }, store());
    expect(asked).toHaveLength(1);
    for (let i = 1; i < ADDRESS_ATTEMPTS; i += 1) {
      expect(hook.result.current).toMatchObject({ address: null, pending: true, failed: false });
      await pause();
      expect(asked).toHaveLength(i + 1);
    }
    expect(hook.result.current).toMatchObject({ address: null, failed: true });
    await pause(10 * ADDRESS_RETRY_MS);
    expect(asked).toHaveLength(ADDRESS_ATTEMPTS);

    answers['usdt.trc20'] = [{ address: 'TXyz123', state: 'active' }];
    await act(() => hook.result.current.request());
    expect(hook.result.current).toMatchObject({ address: 'TXyz123', pending: false, failed: false });
    expect(asked).toHaveLength(ADDRESS_ATTEMPTS + 1);
  });

  it('ends the series at the first address and ignores a manual retry while one runs', async () => {
    answers['usdt.trc20'] = ['fail', { address: 'T1', state: 'active' }];
    const hook = await renderHook(use, { id: 'usdt.trc20' }, store());
    await act(() => hook.result.current.request());
    expect(asked).toHaveLength(1);
    await pause();
    expect(hook.result.current).toMatchObject({ address: 'T1', pending: false });
    await pause(5 * ADDRESS_RETRY_MS);
    expect(asked).toEqual(['usdt.trc20', 'usdt.trc20']);
  });

  it('a change of network stops the old series and starts one for the new network; unmount stops it', async () => {
    const hook = await renderHook(use, { id: 'usdt.trc20' }, store());
    await pause();
    expect(asked).toEqual(['usdt.trc20', 'usdt.trc20']);
    await hook.rerender({ id: 'usdt.erc20' });
    await pause();
    await pause();
    expect(asked).toEqual(['usdt.trc20', 'usdt.trc20', 'usdt.erc20', 'usdt.erc20', 'usdt.erc20']);
    // Back to the first network: a new series, since the old one never finished.
    await hook.rerender({ id: 'usdt.trc20' });
    expect(asked.at(-1)).toBe('usdt.trc20');
    await hook.unmount();
    const count = asked.length;
    await pause(5 * ADDRESS_RETRY_MS);
    expect(asked).toHaveLength(count);
  });

  it('makes no attempt without a network or before the wallets are loaded', async () => {
    const none = await renderHook(use, { id: null }, store());
    expect(none.result.current).toMatchObject({ address: null, pending: false, ready: true });
    await act(() => none.result.current.request());
    const empty = await renderHook(use, { id: 'usdt.trc20' }, createAppStore());
    expect(empty.result.current.ready).toBe(false);
    await pause();
    expect(asked).toEqual([]);
  });
});
