// 24-hour change of coins and of the portfolio, from the public tickers.
import { formatFiat, formatPercent } from '../../shared/format/formatters';
import { coinOf, isStablecoin } from '../../shared/coins';

export interface Ticker {
  lastPrice: number;
  // Null when the previous close cannot be known (a drop of 100 % or more).
  prevClosePrice: number | null;
  priceChangePercent: number;
}

export type TickerMap = Record<string, Ticker>;

function readFinite(value: unknown): number | null {
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

// Reads {tickers: {code: {last, change_pct}}}; entries that do not read as numbers are left out.
export function parseTickers(answer: unknown): TickerMap {
  const map: TickerMap = {};
  const tickers = (answer as { tickers?: unknown } | null)?.tickers;
  if (typeof tickers !== 'object' || tickers === null || Array.isArray(tickers)) return map;
  for (const [code, entry] of Object.entries(tickers as Record<string, unknown>)) {
    if (typeof entry !== 'object' || entry === null) continue;
    const last = readFinite((entry as { last?: unknown }).last);
    const pct = readFinite((entry as { change_pct?: unknown }).change_pct);
    if (last === null || pct === null) continue;
    const base = 1 + pct / 100;
    map[code.toLowerCase()] = { lastPrice: last, prevClosePrice: base > 0 ? last / base : null, priceChangePercent: pct };
  }
  return map;
}

export interface ChangeRow {
  code: string;
  total: number;
  usdPrice: number | null;
}

export interface PortfolioChange {
  change: number;
  pct: number;
  covered: number;
}

export function portfolioChange24h(
  rows: readonly ChangeRow[],
  tickers: TickerMap | null,
  fx: number | null,
): PortfolioChange | null {
  if (!tickers || fx === null || !Number.isFinite(fx) || fx <= 0) return null;
  let change = 0;
  let covered = 0;
  for (const row of rows) {
    if (!Number.isFinite(row.total) || row.total <= 0) continue;
    if (isStablecoin(row.code)) {
      if (row.usdPrice !== null && row.usdPrice > 0) covered += row.total * row.usdPrice * fx;
      continue;
    }
    const ticker = tickers[coinOf(row.code)];
    if (!ticker || ticker.prevClosePrice === null) continue;
    change += row.total * (ticker.lastPrice - ticker.prevClosePrice) * fx;
    covered += row.total * ticker.lastPrice * fx;
  }
  if (!(covered > 0)) return null;
  const before = covered - change;
  if (!(before > 0) || !Number.isFinite(change)) return null;
  return { change, pct: (change / before) * 100, covered };
}

// The 24-hour percent of each wallet code: 0 for stablecoins, the ticker's percent when known.
export function changeByCode(codes: readonly string[], tickers: TickerMap | null): Record<string, number> {
  const out: Record<string, number> = {};
  for (const code of codes) {
    const base = coinOf(code);
    if (isStablecoin(base)) out[base] = 0;
    else if (tickers && tickers[base]) out[base] = tickers[base]!.priceChangePercent;
  }
  return out;
}

export type ChangeTone = 'positive' | 'negative' | 'muted';

export interface ChangeText {
  text: string;
  tone: ChangeTone;
}

const truncatesToZero = (value: number, scale: number) => Math.trunc(Math.abs(value) * scale) === 0;

export function changeText(pct: number, language?: string | null): ChangeText {
  if (truncatesToZero(pct, 10)) return { text: formatPercent(0, { lang: language }), tone: 'muted' };
  return { text: formatPercent(pct, { lang: language, sign: 'always' }), tone: pct > 0 ? 'positive' : 'negative' };
}

export type PillDirection = 'up' | 'down' | 'flat';

export interface ChangePill {
  text: string;
  direction: PillDirection;
}

export function changePill(value: { change: number; pct: number }, code: string, language?: string | null): ChangePill {
  const { change, pct } = value;
  if (truncatesToZero(change, 100) && truncatesToZero(pct, 10)) {
    return { text: `${formatFiat(0, code, { lang: language })} · ${formatPercent(0, { lang: language })}`, direction: 'flat' };
  }
  const text = `${formatFiat(change, code, { lang: language, sign: 'always' })} · ${formatPercent(pct, { lang: language, sign: 'always' })}`;
  const up = change > 0 || (Math.abs(change) < 0.01 && pct > 0);
  return { text, direction: up ? 'up' : 'down' };
}
