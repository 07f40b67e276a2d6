// Exact arithmetic on amounts written as decimal texts, on big integers.

export interface ParsedDecimal {
  neg: boolean;
  // Integer digits without leading zeros ("" for a value below 1).
  int: string;
  // Fraction digits without trailing zeros.
  frac: string;
}

export type DecimalInput = string | number | bigint | null | undefined;

const DECIMAL_RE = /^([+-])?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,4}))?$/;
const MAX_EXPONENT = 400;
const MAX_SCALE = 1024;

export function parseDecimal(value: DecimalInput): ParsedDecimal | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number' && !Number.isFinite(value)) return null;
  const match = DECIMAL_RE.exec(String(value).trim());
  if (!match) return null;
  const [, sign, intRaw = '', fracRaw = '', expRaw] = match;
  if (intRaw === '' && fracRaw === '') return null;
  const exp = expRaw === undefined ? 0 : Number(expRaw);
  if (Math.abs(exp) > MAX_EXPONENT) return null;
  let digits = intRaw + fracRaw;
  let point = intRaw.length + exp;
  if (point < 0) {
    digits = '0'.repeat(-point) + digits;
    point = 0;
  } else if (point > digits.length) {
    digits += '0'.repeat(point - digits.length);
  }
  const int = digits.slice(0, point).replace(/^0+/, '');
  const frac = digits.slice(point).replace(/0+$/, '');
  const zero = int === '' && frac === '';
  return { neg: sign === '-' && !zero, int, frac };
}

const PLAIN_NON_NEGATIVE = /^\d+(\.\d+)?$/;

// A non-negative amount written in plain digits ("12.50"; no sign, no exponent) in normal form,
// or null. A number is read by its 20-digit fixed form.
export function parseNonNegative(value: unknown): string | null {
  let text: string;
  if (typeof value === 'number') {
    if (!Number.isFinite(value) || value < 0) return null;
    text = value.toFixed(20).replace(/0+$/, '').replace(/\.$/, '');
  } else if (typeof value === 'string') {
    text = value.trim();
  } else {
    return null;
  }
  return PLAIN_NON_NEGATIVE.test(text) ? normalizeDecimal(text) : null;
}

export function isDecimal(value: DecimalInput): boolean {
  return parseDecimal(value) !== null;
}

export function scaleOf(value: DecimalInput): number {
  return parseDecimal(value)?.frac.length ?? 0;
}

function clampScale(scale: number): number {
  if (!Number.isFinite(scale)) return 0;
  return Math.min(MAX_SCALE, Math.max(0, Math.trunc(scale)));
}

export type RoundingMode = 'floor' | 'ceil' | 'trunc';

// value × 10^scale as a big integer. "floor" and "ceil" round toward minus and plus infinity when
// digits are dropped; any other mode truncates toward zero.
export function toScaled(value: DecimalInput, scale: number, mode: RoundingMode | string = 'floor'): bigint {
  const parsed = parseDecimal(value);
  if (!parsed) return 0n;
  const s = clampScale(scale);
  const kept = parsed.frac.slice(0, s).padEnd(s, '0');
  const dropped = parsed.frac.slice(s);
  let n = BigInt((parsed.int || '0') + kept);
  if (parsed.neg) n = -n;
  if (/[1-9]/.test(dropped)) {
    if (mode === 'floor' && parsed.neg) n -= 1n;
    else if (mode === 'ceil' && !parsed.neg) n += 1n;
  }
  return n;
}

export function fromScaled(value: bigint, scale: number): string {
  const s = clampScale(scale);
  const neg = value < 0n;
  const digits = (neg ? -value : value).toString().padStart(s + 1, '0');
  const int = digits.slice(0, digits.length - s);
  const frac = digits.slice(digits.length - s).replace(/0+$/, '');
  const text = frac ? `${int}.${frac}` : int;
  return neg && text !== '0' ? `-${text}` : text;
}

function plain(parsed: ParsedDecimal): string {
  const int = parsed.int || '0';
  const text = parsed.frac ? `${int}.${parsed.frac}` : int;
  return parsed.neg ? `-${text}` : text;
}

export function normalizeDecimal(value: DecimalInput): string {
  const parsed = parseDecimal(value);
  return parsed ? plain(parsed) : '0';
}

function commonScale(a: DecimalInput, b: DecimalInput): number {
  return Math.max(scaleOf(a), scaleOf(b));
}

export function addDecimal(a: DecimalInput, b: DecimalInput): string {
  const s = commonScale(a, b);
  return fromScaled(toScaled(a, s) + toScaled(b, s), s);
}

export function subDecimal(a: DecimalInput, b: DecimalInput): string {
  const s = commonScale(a, b);
  return fromScaled(toScaled(a, s) - toScaled(b, s), s);
}

export function mulDecimal(a: DecimalInput, b: DecimalInput): string {
  const sa = scaleOf(a);
  const sb = scaleOf(b);
  return fromScaled(toScaled(a, sa) * toScaled(b, sb), sa + sb);
}

export function compareDecimal(a: DecimalInput, b: DecimalInput): -1 | 0 | 1 {
  const s = commonScale(a, b);
  const x = toScaled(a, s);
  const y = toScaled(b, s);
  return x < y ? -1 : x > y ? 1 : 0;
}

export const gtDecimal = (a: DecimalInput, b: DecimalInput) => compareDecimal(a, b) > 0;
export const gteDecimal = (a: DecimalInput, b: DecimalInput) => compareDecimal(a, b) >= 0;
export const ltDecimal = (a: DecimalInput, b: DecimalInput) => compareDecimal(a, b) < 0;
export const lteDecimal = (a: DecimalInput, b: DecimalInput) => compareDecimal(a, b) <= 0;

export function positiveOrZero(value: DecimalInput): string {
  return gtDecimal(value, '0') ? normalizeDecimal(value) : '0';
}

export function floorTo(value: DecimalInput, n: number): string {
  return fromScaled(toScaled(value, n, 'floor'), n);
}

export function ceilTo(value: DecimalInput, n: number): string {
  return fromScaled(toScaled(value, n, 'ceil'), n);
}

export const floorPositive = (value: DecimalInput, n: number) => positiveOrZero(floorTo(value, n));
export const ceilPositive = (value: DecimalInput, n: number) => positiveOrZero(ceilTo(value, n));

// The text of a positive finite number rounded to 15 significant digits, or null.
export function numberToDecimal(x: unknown): string | null {
  if (typeof x !== 'number' || !Number.isFinite(x) || x <= 0) return null;
  const text = normalizeDecimal(x.toPrecision(15));
  return isDecimal(text) && gtDecimal(text, '0') ? text : null;
}

export const isPositiveNumber = (x: unknown) => numberToDecimal(x) !== null;

function positivePrice(price: unknown): string | null {
  if (typeof price === 'number') return numberToDecimal(price);
  if (typeof price === 'string' && isDecimal(price) && gtDecimal(price, '0')) return normalizeDecimal(price);
  return null;
}

// a × b ÷ divisor, truncated toward zero to n fraction digits.
function mulTrunc(a: string, b: string, n: number, divisorPow10 = 0): string {
  const sa = scaleOf(a);
  const sb = scaleOf(b);
  const product = toScaled(a, sa, 'trunc') * toScaled(b, sb, 'trunc');
  const scale = sa + sb + divisorPow10;
  const s = clampScale(n);
  const shifted = scale >= s ? product / 10n ** BigInt(scale - s) : product * 10n ** BigInt(s - scale);
  return fromScaled(shifted, s);
}

export function percentOf(amount: DecimalInput, pct: unknown, n: number): string {
  const p = typeof pct === 'number' ? numberToDecimal(pct) : null;
  if (!p || !gtDecimal(amount, '0')) return '0';
  return mulTrunc(normalizeDecimal(amount), p, n, 2);
}

export function fiatToCoin(fiat: DecimalInput, price: unknown, n: number): string {
  const p = positivePrice(price);
  if (!p || !gtDecimal(fiat, '0')) return '0';
  const f = normalizeDecimal(fiat);
  const s = clampScale(n);
  const sf = scaleOf(f);
  const sp = scaleOf(p);
  const numerator = toScaled(f, sf, 'trunc') * 10n ** BigInt(s + sp);
  const denominator = toScaled(p, sp, 'trunc') * 10n ** BigInt(sf);
  return fromScaled(numerator / denominator, s);
}

export function coinToFiat(amount: DecimalInput, price: unknown, n = 2): string | null {
  const p = positivePrice(price);
  if (!p) return null;
  if (!gtDecimal(amount, '0')) return '0';
  return mulTrunc(normalizeDecimal(amount), p, n);
}

export const decimalMath = {
  parseDecimal,
  isDecimal,
  parseNonNegative,
  scaleOf,
  toScaled,
  fromScaled,
  normalizeDecimal,
  addDecimal,
  subDecimal,
  mulDecimal,
  compareDecimal,
  gtDecimal,
  gteDecimal,
  ltDecimal,
  lteDecimal,
  positiveOrZero,
  floorTo,
  ceilTo,
  floorPositive,
  ceilPositive,
  percentOf,
  numberToDecimal,
  isPositiveNumber,
  fiatToCoin,
  coinToFiat,
};

export default decimalMath;
