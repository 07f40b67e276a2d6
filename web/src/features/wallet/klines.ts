// Price candles of one coin over one of the chart ranges.
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';

export const ASSET_RANGES = [
  { key: '1d', interval: '1h', limit: 24, label: 'coin.range.h24' },
  { key: '7d', interval: '1h', limit: 168, label: 'coin.range.d7' },
  { key: '30d', interval: '4h', limit: 180, label: 'coin.range.d30' },
  { key: '1y', interval: '1d', limit: 365, label: 'coin.range.y1' },
] as const;

export type AssetRangeKey = (typeof ASSET_RANGES)[number]['key'];
export const DEFAULT_RANGE: AssetRangeKey = '7d';

export interface PriceSeries {
  points: [number, number][];
  synthetic: boolean;
}

// Points are [time in ms, close x rate]; null when the answer holds no candles.
export function parseKlines(answer: unknown, rate: number): PriceSeries | null {
  const candles = (answer as { candles?: unknown } | null)?.candles;
  if (!Array.isArray(candles)) return null;
  const points: [number, number][] = [];
  for (const candle of candles) {
    if (!Array.isArray(candle)) continue;
    const time = Number(candle[0]);
    const close = Number(candle[4]);
    if (Number.isFinite(time) && Number.isFinite(close)) points.push([time, close * rate]);
  }
  return { points, synthetic: (answer as { synthetic?: unknown }).synthetic === true };
}

export async function fetchKlines(coin: string, range: AssetRangeKey, rate: number): Promise<PriceSeries | null> {
  const chosen = ASSET_RANGES.find((r) => r.key === range) ?? ASSET_RANGES[1];
  const result = await safeApi.get(API_ENDPOINTS.CONVERT_KLINES, {
    params: { asset: coin, interval: chosen.interval, limit: chosen.limit },
  });
  return result.success ? parseKlines(result.data, rate) : null;
}

// Axis labels: no decimals from 100 on, two from 1 on (always for a fixed-price series), else four.
export function chartDecimals(value: number, synthetic: boolean): number {
  if (synthetic) return 2;
  const v = Math.abs(value);
  return v >= 100 ? 0 : v >= 1 ? 2 : 4;
}
