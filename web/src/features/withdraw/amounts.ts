// How a typed amount becomes the gross debit of a send, and whether it can be sent.
import {
  addDecimal,
  ceilTo,
  compareDecimal,
  fiatToCoin,
  floorTo,
  gtDecimal,
  isDecimal,
  coinToFiat,
  ltDecimal,
  normalizeDecimal,
  positiveOrZero,
  subDecimal,
} from '../../shared/format/decimalMath';

export type AmountUnit = 'coin' | 'fiat';
export type AmountBasis = 'gross' | 'net';
export type AmountError = 'fiatZero' | 'min' | 'balance' | 'netZero' | null;

export interface AmountEntry {
  entry: string;
  unit: AmountUnit;
  basis: AmountBasis;
}

export interface GrossContext {
  fee: string;
  precision: number;
  unitFiat: number | null;
}

const isPositive = (value: string | null | undefined) => !!value && isDecimal(value) && gtDecimal(value, '0');

// The send's precision: the currency's own, at most 8, and 8 when missing.
export function sendPrecision(precision: unknown): number {
  return typeof precision === 'number' && Number.isFinite(precision) && precision >= 0 ? Math.min(Math.trunc(precision), 8) : 8;
}

export function computeSendGross({ entry, unit, basis }: AmountEntry, { fee, precision, unitFiat }: GrossContext): string {
  if (!isPositive(entry)) return '0';
  let amount: string;
  if (unit === 'fiat') {
    if (typeof unitFiat !== 'number' || !Number.isFinite(unitFiat) || unitFiat <= 0) return '0';
    amount = fiatToCoin(entry, unitFiat, precision);
  } else {
    amount = basis === 'gross' ? floorTo(entry, precision) : normalizeDecimal(entry);
  }
  if (basis === 'gross') return positiveOrZero(amount);
  if (!gtDecimal(amount, '0')) return '0';
  return positiveOrZero(ceilTo(addDecimal(amount, positiveOrZero(fee)), precision));
}

export interface AmountCheck {
  gross: string;
  fee: string;
  min: string;
  free: string;
  balanceKnown: boolean;
  unit: AmountUnit;
  entry: string;
  precision: number;
}

export function validateSendAmount({ gross, fee, min, free, balanceKnown, unit, entry, precision }: AmountCheck): AmountError {
  if (!isPositive(gross)) return unit === 'fiat' && isPositive(entry) ? 'fiatZero' : null;
  const minimum = sendMinimum(min, precision);
  if (gtDecimal(minimum, '0') && ltDecimal(gross, minimum)) return 'min';
  if (balanceKnown && gtDecimal(gross, isDecimal(free) ? free : '0')) return 'balance';
  if (!gtDecimal(subDecimal(gross, positiveOrZero(fee)), '0')) return 'netZero';
  return null;
}

// The minimum rounded up to the send's precision (never negative).
export function sendMinimum(min: string, precision: number): string {
  return isDecimal(min) ? positiveOrZero(ceilTo(min, precision)) : '0';
}

// What the recipient gets.
export function netAmount(gross: string, fee: string): string {
  return positiveOrZero(subDecimal(gross, isDecimal(fee) ? fee : '0'));
}

// USD value of the gross, truncated to cents; null without a price or for a zero gross.
export function usdValueOf(gross: string, usdPrice: number | null | undefined): number | null {
  if (!isPositive(gross) || typeof usdPrice !== 'number' || !(usdPrice > 0)) return null;
  const value = coinToFiat(gross, usdPrice, 2);
  return value === null ? null : Number(value);
}

export const sameDecimal = (a: string, b: string) => isDecimal(a) && isDecimal(b) && compareDecimal(a, b) === 0;
