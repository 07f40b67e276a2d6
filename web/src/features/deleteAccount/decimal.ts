// Exact decimal arithmetic on plain digit strings, enough for comparing small balances.

export interface Dec {
  units: bigint;
  scale: number;
}

const DECIMAL = /^\d+(\.\d+)?$/;

export function parseDec(value: unknown): Dec | null {
  let text: string;
  if (typeof value === 'number') {
    if (!Number.isFinite(value) || value < 0) return null;
    text = value.toFixed(20).replace(/0+$/, '').replace(/\.$/, '');
    if (!DECIMAL.test(text)) return null;
  } else if (typeof value === 'string') {
    text = value.trim();
    if (!DECIMAL.test(text)) return null;
  } else {
    return null;
  }
  const [int, frac = ''] = text.split('.');
  return { units: BigInt(int + frac), scale: frac.length };
}

function align(a: Dec, b: Dec): [bigint, bigint, number] {
  const scale = Math.max(a.scale, b.scale);
  return [a.units * 10n ** BigInt(scale - a.scale), b.units * 10n ** BigInt(scale - b.scale), scale];
}

export function cmp(a: Dec, b: Dec): number {
  const [x, y] = align(a, b);
  return x < y ? -1 : x > y ? 1 : 0;
}

export function add(a: Dec, b: Dec): Dec {
  const [x, y, scale] = align(a, b);
  return { units: x + y, scale };
}

export function mul(a: Dec, b: Dec): Dec {
  return { units: a.units * b.units, scale: a.scale + b.scale };
}

export const ZERO: Dec = { units: 0n, scale: 0 };

export function unitOf(precision: number): Dec {
  return { units: 1n, scale: precision };
}

export function floorTo(a: Dec, precision: number): Dec {
  if (a.scale <= precision) return a;
  return { units: a.units / 10n ** BigInt(a.scale - precision), scale: precision };
}

export function ceilTo(a: Dec, precision: number): Dec {
  if (a.scale <= precision) return a;
  const div = 10n ** BigInt(a.scale - precision);
  const q = a.units / div;
  return { units: a.units % div === 0n ? q : q + 1n, scale: precision };
}

// Plain text without leading zeros in the integer part or trailing zeros in the fraction.
export function decText(a: Dec): string {
  const digits = a.units.toString().padStart(a.scale + 1, '0');
  const int = digits.slice(0, digits.length - a.scale);
  const frac = digits.slice(digits.length - a.scale).replace(/0+$/, '');
  return frac ? `${int}.${frac}` : int;
}

export function normaliseDecimal(text: string): string | null {
  const parsed = parseDec(text);
  return parsed ? decText(parsed) : null;
}
