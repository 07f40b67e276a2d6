// Exact decimal amounts as scaled integers, so balances never drift through floating point.

const SCALE = 18;
const FACTOR = 10n ** BigInt(SCALE);

// A plain non-negative decimal text such as "12" or "0.015".
export function isDecimal(text) {
  return typeof text === "string" && /^\d+(\.\d{1,18})?$/.test(text);
}

export function parse(text) {
  const m = /^(-)?(\d+)(?:\.(\d+))?$/.exec(String(text).trim());
  if (!m || (m[3] && m[3].length > SCALE)) throw new Error(`not a decimal: ${text}`);
  const value = BigInt(m[2]) * FACTOR + BigInt((m[3] ?? "").padEnd(SCALE, "0"));
  return m[1] ? -value : value;
}

// Scaled integer → text with trailing zeros trimmed ("1.5", "0.0"), cut to `places` decimals.
export function format(value, places = SCALE) {
  let v = value;
  if (places < SCALE) {
    const unit = 10n ** BigInt(SCALE - places);
    v = (v / unit) * unit;
  }
  const neg = v < 0n;
  if (neg) v = -v;
  const whole = v / FACTOR;
  const frac = (v % FACTOR).toString().padStart(SCALE, "0").replace(/0+$/, "");
  return `${neg ? "-" : ""}${whole}.${frac || "0"}`;
}

export const add = (a, b) => format(parse(a) + parse(b));
export const sub = (a, b) => format(parse(a) - parse(b));
export function cmp(a, b) {
  const d = parse(a) - parse(b);
  return d < 0n ? -1 : d > 0n ? 1 : 0;
}
export const mul = (a, b, places = 8) => format((parse(a) * parse(b)) / FACTOR, places);
export function div(a, b, places = 8) {
  const d = parse(b);
  if (d === 0n) throw new Error("division by zero");
  return format((parse(a) * FACTOR) / d, places);
}
export const isPositive = (a) => parse(a) > 0n;
