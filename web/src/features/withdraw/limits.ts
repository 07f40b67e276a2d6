// The account's withdrawal limits: how much may leave without an administrator's approval.
import { useCallback, useEffect, useRef, useState } from 'react';
import { safeApi } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';

export interface UsedSums {
  h24: number;
  m1: number;
}

export interface LimitRow {
  kyc_level: string;
  group: string;
  limit_24_hour: string;
  limit_1_month: string;
}

export interface LimitsView {
  known: boolean;
  unlimited: boolean;
  remaining24Usd: number | null;
  autoMaxUsd: number | null;
  needsApproval: boolean | null;
}

export interface WithdrawLimits extends LimitsView {
  loaded: boolean;
  refresh: () => Promise<void>;
}

const EPSILON = 0.000000001;

const numberOr0 = (value: unknown) => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const textOr = (value: unknown, fallback: string) =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : fallback;

export function parseUsedSums(data: unknown): UsedSums | null {
  if (typeof data !== 'object' || data === null || Array.isArray(data) || !('last_24_hours' in data)) return null;
  const d = data as Record<string, unknown>;
  return { h24: numberOr0(d.last_24_hours), m1: numberOr0(d.last_1_month) };
}

export function parseLimitRows(data: unknown): LimitRow[] | null {
  if (!Array.isArray(data)) return null;
  return data
    .filter((r): r is Record<string, unknown> => typeof r === 'object' && r !== null && !Array.isArray(r))
    .map((r) => ({
      kyc_level: textOr(r.kyc_level, 'any'),
      group: textOr(r.group, 'any'),
      limit_24_hour: textOr(r.limit_24_hour, '0'),
      limit_1_month: textOr(r.limit_1_month, '0'),
    }));
}

export function pickLimitRow(rows: LimitRow[], level: unknown): { h24: number; m1: number } | null {
  const lvl = level === null || level === undefined || level === '' ? 'any' : String(level);
  const group = 'any';
  for (const [l, g] of [
    [lvl, group],
    [lvl, 'any'],
    ['any', group],
    ['any', 'any'],
  ]) {
    const row = rows.find((r) => r.kyc_level === l && r.group === g);
    if (row) return { h24: numberOr0(row.limit_24_hour), m1: numberOr0(row.limit_1_month) };
  }
  return null;
}

export const UNKNOWN_LIMITS: LimitsView = { known: false, unlimited: false, remaining24Usd: null, autoMaxUsd: null, needsApproval: null };

export function resolveLimits(rows: LimitRow[] | null, used: UsedSums | null, level: unknown, usdValue: number | null): LimitsView {
  const limit = rows ? pickLimitRow(rows, level) : null;
  if (!limit) return UNKNOWN_LIMITS;
  if (limit.h24 === 0 && limit.m1 === 0) return { known: true, unlimited: true, remaining24Usd: null, autoMaxUsd: null, needsApproval: false };
  if (!used) return UNKNOWN_LIMITS;
  const remaining24Usd = limit.h24 > 0 ? Math.max(0, limit.h24 - used.h24) : null;
  const candidates: number[] = [];
  if (remaining24Usd !== null) candidates.push(remaining24Usd / 2);
  if (limit.m1 > 0) candidates.push(Math.max(0, limit.m1 - used.m1) / 2);
  const autoMaxUsd = candidates.length ? Math.min(...candidates) : null;
  const needsApproval = usdValue === null ? null : autoMaxUsd === null ? false : usdValue > autoMaxUsd + EPSILON;
  return { known: true, unlimited: false, remaining24Usd, autoMaxUsd, needsApproval };
}

export function useWithdrawLimits(level: unknown, usdValue: number | null): WithdrawLimits {
  const [answers, setAnswers] = useState<{ rows: LimitRow[] | null; used: UsedSums | null } | null>(null);
  const mounted = useRef(true);
  const latest = useRef(0);

  const refresh = useCallback(async () => {
    const ticket = ++latest.current;
    const [sums, rows] = await Promise.allSettled([safeApi.get(API_ENDPOINTS.WITHDRAW_SUMS), safeApi.get(API_ENDPOINTS.WITHDRAW_LIMITS)]);
    if (!mounted.current || ticket !== latest.current) return;
    const used = sums.status === 'fulfilled' && sums.value.success ? parseUsedSums(sums.value.data) : null;
    const limitRows = rows.status === 'fulfilled' && rows.value.success ? parseLimitRows(rows.value.data) : null;
    setAnswers({ rows: limitRows, used });
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    return () => {
      mounted.current = false;
    };
  }, [refresh]);

  const view = answers ? resolveLimits(answers.rows, answers.used, level, usdValue) : UNKNOWN_LIMITS;
  return { ...view, loaded: answers !== null, refresh };
}
