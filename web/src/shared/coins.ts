// Which coin a currency belongs to, and which coins are stable: each rule once, for every screen.

// The part of a currency record the coin rule reads; the backend sets `parent_id` on a network
// currency (a token on a chain) to the coin it is a form of: "usdt.trc20" -> "usdt".
export interface CoinRecord {
  parent_id?: unknown;
}
export type CoinRecords = Readonly<Record<string, CoinRecord | undefined>>;

// The coin of a currency, in lower case: the parent coin its record names, else the part of its id
// before the first ".". Without the currency list (or for an id it does not hold) only the id is read.
export function coinOf(id: unknown, byId?: CoinRecords): string {
  const key = String(id ?? '').toLowerCase();
  return (byId && Object.hasOwn(byId, key) ? parentCoinOf(byId[key]) : null) ?? key.split('.', 1)[0] ?? '';
}

// The parent coin a record names, in lower case; null for a coin of its own.
export function parentCoinOf(record: CoinRecord | null | undefined): string | null {
  const parent = record?.parent_id;
  return typeof parent === 'string' && parent !== '' ? parent.toLowerCase() : null;
}

// The coins worth a dollar each, by coin: the home's dollar line and 24-hour change and the
// deletion check's dust prices read them.
export const STABLECOINS: readonly string[] = ['usdt', 'usdc'];

export function isStablecoin(id: unknown, byId?: CoinRecords): boolean {
  return STABLECOINS.includes(coinOf(id, byId));
}

// Convert knows more dollar tokens than the wallet holds: its quick pairs skip a pair of two of
// them, and its minimum takes a price of exactly 1 as known only for them.
export const CONVERT_STABLECOINS: readonly string[] = [...STABLECOINS, 'dai', 'busd', 'tusd', 'fdusd', 'usde', 'pyusd'];

export function isConvertStablecoin(id: unknown, byId?: CoinRecords): boolean {
  return CONVERT_STABLECOINS.includes(coinOf(id, byId));
}
