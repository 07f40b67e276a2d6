// 24-hour tickers, one cache for the whole page, and the changes derived from them.
import { useEffect, useMemo, useRef, useState } from 'react';
import { safeApi } from '../../../api/client';
import { API_ENDPOINTS } from '../../../api/endpoints';
import { sameData } from '../../../shared/sameData';
import { useAppSelector } from '../../../shared/store/hooks';
import { priceOf, selectCurrencyMap, selectDisplayFx, walletTotal } from '../../../data/wallet/amounts';
import {
  changeByCode,
  changePill,
  parseTickers,
  portfolioChange24h,
  type ChangePill,
  type PortfolioChange,
  type TickerMap,
} from '../change24h';

export const TICKER_TTL_MS = 60_000;

let cache: { at: number; map: TickerMap } | null = null;
let inflight: Promise<TickerMap | null> | null = null;

// One request at a time for every user; a failure leaves the cache as it was.
function loadTickers(): Promise<TickerMap | null> {
  inflight ??= safeApi
    .get(API_ENDPOINTS.CONVERT_TICKER24H)
    .then((result) => {
      if (!result.success) return null;
      const map = parseTickers(result.data);
      // The same answer keeps the map the screens hold: nothing is drawn again.
      cache = { at: Date.now(), map: cache && sameData(cache.map, map) ? cache.map : map };
      return cache.map;
    })
    .finally(() => {
      inflight = null;
    });
  return inflight;
}

export function resetTickerCache(): void {
  cache = null;
  inflight = null;
}

export interface Tickers24h {
  tickers: TickerMap | null;
  change: PortfolioChange | null;
  pill: ChangePill | null;
  byCode: Record<string, number>;
}

export function useTickers24h(language?: string | null): Tickers24h {
  const [tickers, setTickers] = useState<TickerMap | null>(() => cache?.map ?? null);
  // Set only when the map differs: even a set of the same value may render the component once.
  const shown = useRef(tickers);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const byId = useAppSelector(selectCurrencyMap);
  const fx = useAppSelector(selectDisplayFx);
  const code = useAppSelector((s) => s.preferences.displayCurrency);

  useEffect(() => {
    let alive = true;
    const show = (map: TickerMap) => {
      if (map === shown.current) return;
      shown.current = map;
      setTickers(map);
    };
    const refresh = () => {
      if (cache && Date.now() - cache.at < TICKER_TTL_MS) {
        show(cache.map);
        return;
      }
      void loadTickers().then((map) => {
        if (alive && map) show(map);
      });
    };
    refresh();
    const timer = setInterval(refresh, TICKER_TTL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  return useMemo(() => {
    const rows = wallets.map((w) => ({ code: w.currency, total: walletTotal(w), usdPrice: priceOf(byId[w.currency], byId) }));
    const change = portfolioChange24h(rows, tickers, fx);
    return {
      tickers,
      change,
      pill: change ? changePill(change, code, language) : null,
      byCode: changeByCode(
        wallets.map((w) => w.currency),
        tickers,
      ),
    };
  }, [wallets, byId, fx, code, language, tickers]);
}
