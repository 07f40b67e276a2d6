// What the convert screen derives from pairs, wallets and quotes.
import { addDecimal, compareDecimal, floorPositive, isDecimal, normalizeDecimal } from '../../shared/format/decimalMath';
import { formatAmount, formatPercent, NBSP } from '../../shared/format/formatters';
import type { CurrencyMap } from '../../data/wallet/amounts';
import { compareCoins, PREFERRED_COINS } from '../../data/wallet/coinOrder';
import type { Wallet } from '../../data/wallet/walletSlice';
import type { Conversion, ConvertPair, ConvertQuote } from '../../data/convert/convertSlice';
import { coinOf, isConvertStablecoin } from '../../shared/coins';

export const QUOTE_DEBOUNCE_MS = 400;
export const MIN_MARGIN = 0.05;

const lower = (id: string) => id.toLowerCase();

export const tickerOf = (id: string, byId: CurrencyMap) => coinOf(id, byId).toUpperCase();

// Every coin of the pairs, in order of first appearance.
export function coinsOf(pairs: readonly ConvertPair[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const p of pairs) {
    for (const id of [p.from, p.to]) {
      if (!seen.has(lower(id))) {
        seen.add(lower(id));
        out.push(id);
      }
    }
  }
  return out;
}

export function findPair(pairs: readonly ConvertPair[], from: string, to: string): ConvertPair | null {
  return pairs.find((p) => lower(p.from) === lower(from) && lower(p.to) === lower(to)) ?? null;
}

// Available balance of a coin: its parent's wallet (else its own) plus all its network currencies.
export function heldBalance(id: string, wallets: readonly Wallet[], byId: CurrencyMap): string {
  const parent = coinOf(id, byId);
  const wallet = wallets.find((w) => lower(w.currency) === parent) ?? wallets.find((w) => lower(w.currency) === lower(id));
  if (!wallet) return '0';
  const read = (v: unknown) => (typeof v === 'string' || typeof v === 'number') && isDecimal(v) ? v : '0';
  let total = normalizeDecimal(read(wallet.balance));
  for (const n of wallet.networks ?? []) {
    if (n.network_currency) total = addDecimal(total, read(n.network_currency.balance));
  }
  return total;
}

const preferredAt = (id: string) => {
  const at = (PREFERRED_COINS as readonly string[]).indexOf(id);
  return at < 0 ? 100 : at;
};
const pairKey = (p: ConvertPair) => `${lower(p.from)}>${lower(p.to)}`;
const cmpText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// Up to three suggested pairs for chips.
export function quickPairs(pairs: readonly ConvertPair[], wallets: readonly Wallet[], byId: CurrencyMap, max = 3): ConvertPair[] {
  const holds = (id: string) => compareDecimal(heldBalance(id, wallets, byId), '0') > 0;
  const better = (a: ConvertPair, b: ConvertPair): number => {
    const intoStable = (p: ConvertPair) => (!isConvertStablecoin(p.from, byId) && isConvertStablecoin(p.to, byId) ? 0 : 1);
    const held = (p: ConvertPair) => (holds(p.from) ? 0 : 1);
    return (
      intoStable(a) - intoStable(b) ||
      held(a) - held(b) ||
      compareCoins({ code: coinOf(a.from, byId) }, { code: coinOf(b.from, byId) }) ||
      cmpText(pairKey(a), pairKey(b))
    );
  };
  const kept = new Map<string, ConvertPair>();
  for (const p of pairs) {
    if (!p.enabled) continue;
    const from = coinOf(p.from, byId);
    const to = coinOf(p.to, byId);
    if (from === to || (isConvertStablecoin(p.from, byId) && isConvertStablecoin(p.to, byId))) continue;
    const couple = [from, to].sort().join('|');
    const held = kept.get(couple);
    if (!held || better(p, held) < 0) kept.set(couple, p);
  }
  const rank = (p: ConvertPair) => preferredAt(coinOf(p.from, byId)) + preferredAt(coinOf(p.to, byId));
  return [...kept.values()]
    .sort(
      (a, b) =>
        (holds(a.from) ? 0 : 1) - (holds(b.from) ? 0 : 1) ||
        rank(a) - rank(b) ||
        preferredAt(coinOf(a.to, byId)) - preferredAt(coinOf(b.to, byId)) ||
        cmpText(pairKey(a), pairKey(b)),
    )
    .slice(0, max);
}

const intOr = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);

export function precisionsOf(pair: ConvertPair | null, from: string, to: string, byId: CurrencyMap): { in: number; out: number } {
  const own = (id: string) => intOr(Object.hasOwn(byId, lower(id)) ? byId[lower(id)]?.precision : undefined);
  return {
    in: intOr(pair?.precision_in) ?? own(from) ?? 8,
    out: intOr(pair?.precision_out) ?? own(to) ?? 8,
  };
}

export function amountText(value: unknown, precision: number, ticker: string, lang?: string): string {
  return formatAmount(value, Math.min(precision, 8), { lang, trimZeros: true, code: ticker });
}

// USD price of a coin for the minimum: its own, else its parent's; exactly 1 is unknown for non-stables.
export function usdPriceOf(id: string, byId: CurrencyMap): number | null {
  const read = (key: string) => {
    const record = Object.hasOwn(byId, key) ? byId[key] : undefined;
    const n = Number(record?.price);
    return record && record.price !== '' && record.price !== null && Number.isFinite(n) && n > 0 ? n : null;
  };
  const price = read(lower(id)) ?? read(coinOf(id, byId));
  if (price === null || (price === 1 && !isConvertStablecoin(id, byId))) return null;
  return price;
}

// The shown minimum amount: min_usd / price rounded up to a few significant decimals.
export function minimumAmount(minUsd: number, price: number, inPrecision: number): { amount: number; decimals: number } {
  const a = minUsd / price;
  const d = Math.max(0, Math.min(Math.min(inPrecision, 8), Math.ceil(-Math.log10(a)) + 3));
  const scaled = Number((a * 10 ** d).toPrecision(12));
  return { amount: Math.ceil(scaled) / 10 ** d, decimals: d };
}

export type AmountProblem = 'samePair' | 'noPair' | 'insufficient';

export interface AmountCheck {
  q: number;
  valid: boolean;
  error: AmountProblem | null;
  belowMin: { amount: number; decimals: number } | null;
}

export function checkAmount(args: {
  amount: string;
  from: string;
  to: string;
  pair: ConvertPair | null;
  // The held balance, or null when it can't be read: then no insufficiency is claimed.
  held: string | null;
  byId: CurrencyMap;
  inPrecision: number;
}): AmountCheck {
  const { amount, from, to, pair, held, byId, inPrecision } = args;
  const q = isDecimal(amount) ? Number(amount) : NaN;
  const typed = Number.isFinite(q) && q > 0;
  let error: AmountProblem | null = null;
  if (lower(from) === lower(to)) error = 'samePair';
  else if (!pair || !pair.enabled) error = 'noPair';
  else if (typed && held !== null && compareDecimal(amount, held) > 0) error = 'insufficient';
  let belowMin: AmountCheck['belowMin'] = null;
  if (typed && !error && pair) {
    const p = usdPriceOf(from, byId);
    const m = Number(pair.min_usd);
    if (p !== null && Number.isFinite(m) && m > 0 && q * p < m * (1 - MIN_MARGIN)) belowMin = minimumAmount(m, p, inPrecision);
  }
  return { q: typed ? q : 0, valid: typed && !error && !belowMin && pair !== null, error, belowMin };
}

export function quoteMatches(quote: ConvertQuote | null, pair: ConvertPair | null, q: number): quote is ConvertQuote {
  if (!quote || !pair || lower(quote.from) !== lower(pair.from) || lower(quote.to) !== lower(pair.to)) return false;
  const got = Number(quote.amount_in);
  return Number.isFinite(got) && Math.abs(got - q) <= Math.max(0.000000001, q * 0.000001);
}

export function secondsLeft(expiresAtMs: number | null, nowMs: number): number {
  if (expiresAtMs === null) return 0;
  return Math.max(0, Math.ceil((expiresAtMs - nowMs) / 1000));
}

export function rateText(quote: ConvertQuote | null, fromTicker: string, toTicker: string, outPrecision: number, lang?: string): string {
  const price = quote ? Number(quote.price) : NaN;
  if (!quote || !Number.isFinite(price) || price <= 0) return `1${NBSP}${fromTicker} ≈ …${NBSP}${toTicker}`;
  const digits = price < 1 ? 8 : Math.max(2, Math.min(outPrecision, 8));
  return `1${NBSP}${fromTicker} = ${formatAmount(quote.price, digits, { lang, trimZeros: digits > 2, code: toTicker })}`;
}

export function feePercentText(feeBps: unknown, lang?: string): string | null {
  if (typeof feeBps !== 'number' || !Number.isFinite(feeBps) || feeBps <= 0) return null;
  return formatPercent(feeBps / 100, { lang, digits: feeBps % 10 === 0 ? 1 : 2 });
}

// MAX: the held balance cut to the pair's input precision, so the backend never sees extra digits.
export function maxAmount(held: string, inPrecision: number): string {
  return floorPositive(held, inPrecision);
}

export interface BookedAmounts {
  from: string;
  to: string;
  amountIn: string;
  amountOut: string;
  // For the rate line: the accepted quote, else a price from the booked amounts.
  rateQuote: ConvertQuote | null;
}

const decimalText = (v: unknown): string | null => ((typeof v === 'string' || typeof v === 'number') && isDecimal(v) ? String(v) : null);

// What was booked: the conversion's own pair and amounts where its answer carries them, else the quote's.
export function bookedAmounts(conversion: Conversion, quote: ConvertQuote | null): BookedAmounts {
  const from = (typeof conversion.from === 'string' && conversion.from) || quote?.from || '';
  const to = (typeof conversion.to === 'string' && conversion.to) || quote?.to || '';
  const amountIn = decimalText(conversion.amount_in) ?? quote?.amount_in ?? '';
  const amountOut = decimalText(conversion.amount_out) ?? quote?.amount_out ?? '';
  let rateQuote = quote;
  if (!rateQuote || lower(rateQuote.from) !== lower(from) || lower(rateQuote.to) !== lower(to)) {
    const price = Number(amountOut) / Number(amountIn);
    rateQuote = Number.isFinite(price) && price > 0 ? { quote_id: conversion.quote_id ?? '', from, to, amount_in: amountIn, amount_out: amountOut, price: price.toFixed(12) } : null;
  }
  return { from, to, amountIn, amountOut, rateQuote };
}
