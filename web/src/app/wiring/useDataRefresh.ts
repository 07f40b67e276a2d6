// The signed-in shell's data loop: hydration, a refresh every minute while visible, live balance
// and deposit-address updates, and the idle-lock configuration.
import { useEffect } from 'react';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { AppDispatch } from '../store';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { hydrateFeatures, fetchFeatures } from '../../data/features/featuresSlice';
import { hydrateFx, fetchFx } from '../../data/rates/ratesSlice';
import { fetchPublicConfig } from '../../data/config/configSlice';
import { fetchCurrencies } from '../../data/currency/currencySlice';
import { fetchWallets, updateBalances, updateDepositAddress } from '../../data/wallet/walletSlice';
import { fetchPairs } from '../../data/convert/convertSlice';

export const REFRESH_INTERVAL_MS = 60_000;
export const IDLE_WARN_SECONDS = 60;

export function runRefreshSet(dispatch: AppDispatch): void {
  void dispatch(fetchCurrencies());
  void dispatch(fetchWallets());
  void dispatch(fetchFeatures());
  void dispatch(fetchFx());
  // The pairs decide the sidebar's convert entry.
  void dispatch(fetchPairs());
}

export function balancesFromEvent(payload: unknown): Record<string, { balance: string; locked: string }> | null {
  const list = Array.isArray(payload) ? payload : [];
  const out: Record<string, { balance: string; locked: string }> = {};
  let any = false;
  for (const entry of list) {
    if (!entry || typeof entry !== 'object' || typeof (entry as { currency?: unknown }).currency !== 'string') continue;
    const { currency, balance, locked } = entry as { currency: string; balance?: unknown; locked?: unknown };
    out[currency] = {
      balance: balance === undefined || balance === null ? '0' : String(balance),
      locked: locked === undefined || locked === null ? '0' : String(locked),
    };
    any = true;
  }
  return any ? out : null;
}

export function idleMinutesFrom(config: unknown): number {
  const raw = config && typeof config === 'object' ? (config as { minutesUntilAutoLogout?: unknown }).minutesUntilAutoLogout : undefined;
  if (raw === undefined || raw === null || raw === '') return 0;
  const n = Number(raw);
  return Number.isFinite(n) ? n : 0;
}

export function useDataRefresh(): void {
  const dispatch = useAppDispatch();
  const active = useAppSelector((s) => s.auth.isAuthenticated && !s.auth.emailPending);
  const idleMinutes = useAppSelector((s) => idleMinutesFrom(s.config.config));

  useEffect(() => {
    if (!active) return;
    let alive = true;
    void dispatch(hydrateFeatures());
    void dispatch(hydrateFx());
    void dispatch(fetchPublicConfig());
    runRefreshSet(dispatch);
    const tick = setInterval(() => {
      if (alive && document.visibilityState === 'visible') runRefreshSet(dispatch);
    }, REFRESH_INTERVAL_MS);
    const onVisibility = () => {
      if (alive && document.visibilityState === 'visible') runRefreshSet(dispatch);
    };
    document.addEventListener('visibilitychange', onVisibility);
    const offs: (() => void)[] = [];
    if (hasBridge()) {
      const bridge = getBridge();
      offs.push(
        bridge.on('ws:balances', (payload) => {
          const map = balancesFromEvent(payload);
          if (alive && map) dispatch(updateBalances(map));
        }),
        bridge.on<{ address?: unknown; currencies?: unknown } | null>('ws:deposit_address', (payload) => {
          if (!alive || !payload || typeof payload.address !== 'string' || !Array.isArray(payload.currencies)) return;
          const currencies = payload.currencies.filter((c): c is string => typeof c === 'string');
          dispatch(updateDepositAddress({ address: payload.address, currencies }));
        }),
      );
    }
    return () => {
      alive = false;
      clearInterval(tick);
      document.removeEventListener('visibilitychange', onVisibility);
      offs.forEach((off) => off());
    };
  }, [active, dispatch]);

  useEffect(() => {
    if (!idleMinutes || !hasBridge()) return;
    getBridge().auth.lockConfigure({ idleMinutes: Math.round(idleMinutes), warnSeconds: IDLE_WARN_SECONDS }).catch(() => undefined);
  }, [idleMinutes]);
}
