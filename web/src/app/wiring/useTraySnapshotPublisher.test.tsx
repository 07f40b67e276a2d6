// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../store';
import { setBridge } from '../../bridge/registry';
import type { DesktopBridge } from '../../bridge/types';
import { applySessionState, initialAuthState } from '../../data/auth/authSlice';
import { updateBalances } from '../../data/wallet/walletSlice';
import { useTraySnapshotPublisher, TRAY_PUBLISH_DELAY_MS } from './useTraySnapshotPublisher';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const sent: unknown[] = [];
const wallet = (currency: string, balance: string) => ({ currency, balance, locked: '0', networks: [] }) as never;

function Publisher({ store }: { store: AppStore }) {
  const s = store.getState().auth;
  useTraySnapshotPublisher(s.isAuthenticated && !s.emailPending);
  return null;
}

let root: Root;
let store: AppStore;

function render() {
  const host = document.createElement('div');
  root = createRoot(host);
  const tree = () => createElement(Provider, { store, children: createElement(Publisher, { store }) });
  act(() => root.render(tree()));
  store.subscribe(() => act(() => root.render(tree())));
}

beforeEach(() => {
  vi.useFakeTimers();
  sent.length = 0;
  setBridge({ window: { setTraySnapshot: async (snap: unknown) => void sent.push(snap) } } as unknown as DesktopBridge);
  store = createAppStore({
    auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'A', csrf_token: '' } },
    wallet: { wallets: [wallet('btc', '1')], status: 'ready', loading: false, error: null, lastUpdated: null, balancesUnknown: false, pushed: {}, answeredSeq: 0 },
    currency: { currencies: [{ id: 'btc', price: '100', precision: 8 } as never], status: 'ready', loading: false, error: null },
  });
});

afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('tray snapshot publisher', () => {
  it('sends only what stayed unchanged for 500 ms, and never the same twice', () => {
    render();
    advance(TRAY_PUBLISH_DELAY_MS - 1);
    expect(sent).toEqual([]);
    advance(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ total: 100, assets: [{ currency: 'btc', balance: 1 }] });

    act(() => void store.dispatch(updateBalances({ btc: { balance: '2', locked: '0' } })));
    advance(200);
    act(() => void store.dispatch(updateBalances({ btc: { balance: '1', locked: '0' } })));
    advance(1000);
    expect(sent).toHaveLength(1);
  });

  it("clears the tray once on sign-out and never sends the old account's pending snapshot", () => {
    render();
    advance(TRAY_PUBLISH_DELAY_MS);
    act(() => void store.dispatch(updateBalances({ btc: { balance: '5', locked: '0' } })));
    advance(100);
    act(() => void store.dispatch(applySessionState({ status: 'none', uid: null, email: null, deviceRegistered: false, bioUnlock: false } as never)));
    advance(2000);
    expect(sent.slice(1)).toEqual([null]);
    act(() => void store.dispatch(applySessionState({ status: 'locked', uid: null, email: null, deviceRegistered: true, bioUnlock: false } as never)));
    advance(2000);
    expect(sent.slice(1)).toEqual([null]);
  });

  it('clears the tray when the shell unmounts after a lock', () => {
    render();
    advance(TRAY_PUBLISH_DELAY_MS);
    store.dispatch(applySessionState({ status: 'locked', uid: 'A', email: 'a@x', deviceRegistered: true, bioUnlock: false } as never));
    act(() => root.unmount());
    root = createRoot(document.createElement('div'));
    expect(sent.at(-1)).toBeNull();
  });
});
