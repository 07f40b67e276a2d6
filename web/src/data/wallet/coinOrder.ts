// The shared order of coins: the preferred ones first, the rest by name.
import { coinOf } from '../../shared/coins';

export const PREFERRED_COINS = ['usdt', 'usdc', 'btc', 'eth', 'trx', 'sol'] as const;

export function coinRank(code: string): number {
  const at = (PREFERRED_COINS as readonly string[]).indexOf(coinOf(code));
  return at < 0 ? PREFERRED_COINS.length : at;
}

const lower = (text: string) => text.toLowerCase();

function compareText(a: string, b: string): number {
  const x = lower(a);
  const y = lower(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

export interface OrderedCoin {
  code: string;
  name?: string | null;
}

export function compareCoins(a: OrderedCoin, b: OrderedCoin): number {
  const rank = coinRank(a.code) - coinRank(b.code);
  if (rank !== 0) return rank;
  if (coinRank(a.code) === PREFERRED_COINS.length) {
    const byName = compareText(a.name || a.code, b.name || b.code);
    if (byName !== 0) return byName;
  }
  return compareText(a.code, b.code);
}

export const coinOrder = { rank: coinRank, compare: compareCoins, preferred: PREFERRED_COINS };
