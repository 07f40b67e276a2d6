// Publishes the balance summary for the tray popover: only what stayed unchanged for 500 ms, never
// twice the same, and null as soon as the user is no longer signed in.
import { useEffect, useRef } from 'react';
import { useStore } from 'react-redux';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { TraySnapshot } from '../../bridge/types';
import type { RootState } from '../store';
import { useAppSelector } from '../../shared/store/hooks';
import { selectCurrencyMap, selectDisplayFx } from '../../data/wallet/amounts';
import { buildTraySnapshot } from './traySnapshot';

export const TRAY_PUBLISH_DELAY_MS = 500;

const CODES = new Set(['USD', 'EUR', 'TRY']);

function send(snapshot: TraySnapshot | null): void {
  if (!hasBridge()) return;
  getBridge().window.setTraySnapshot(snapshot).catch(() => undefined);
}

function isActive(state: RootState): boolean {
  return state.auth.isAuthenticated && !state.auth.emailPending;
}

export function useTraySnapshotPublisher(active: boolean): void {
  const store = useStore<RootState>();
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const byId = useAppSelector(selectCurrencyMap);
  const fx = useAppSelector(selectDisplayFx);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const unknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const uid = useAppSelector((s) => s.auth.user?.uid ?? '');
  const lastKey = useRef('');

  useEffect(() => {
    if (!hasBridge()) return;
    if (!active || !CODES.has(code)) {
      if (lastKey.current !== 'null') {
        lastKey.current = 'null';
        send(null);
      }
      return;
    }
    const snapshot = buildTraySnapshot({ wallets, byId, fx, code: code as TraySnapshot['code'], unknown });
    const key = `${uid}:${JSON.stringify({ ...snapshot, at: 0 })}`;
    if (key === lastKey.current) return;
    const timer = setTimeout(() => {
      // The account this snapshot belongs to must still be the signed-in one.
      const now = store.getState();
      if (!isActive(now) || (now.auth.user?.uid ?? '') !== uid) return;
      lastKey.current = key;
      send(snapshot);
    }, TRAY_PUBLISH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [active, wallets, byId, fx, code, unknown, uid, store]);

  // The shell goes away on a lock or sign-out: the tray must not keep the balances.
  useEffect(
    () => () => {
      if (hasBridge() && !isActive(store.getState()) && lastKey.current !== 'null') {
        lastKey.current = 'null';
        send(null);
      }
    },
    [store],
  );
}
