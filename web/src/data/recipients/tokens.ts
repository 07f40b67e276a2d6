// Public token contracts: money sent to one of them as to a wallet is lost.

export interface TokenInfo {
  currency: string;
  decimals: number;
}

// Keys are lower case; look up with the lower-cased address.
export const ERC20_TOKENS: Readonly<Record<string, TokenInfo>> = {
  '0xdac17f958d2ee523a2206206994597c13d831ec7': { currency: 'usdt', decimals: 6 },
  '0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48': { currency: 'usdc', decimals: 6 },
};

// Base58 is case-sensitive: keys are compared exactly.
export const TRC20_TOKENS: Readonly<Record<string, TokenInfo>> = {
  TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t: { currency: 'usdt', decimals: 6 },
};

export const own = <T>(table: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

export const erc20Token = (address: string) => own(ERC20_TOKENS, address.toLowerCase());
export const trc20Token = (address: string) => own(TRC20_TOKENS, address);

// A public token contract: money sent to it as to a wallet is lost.
export function isTokenContract(address: string | null | undefined): boolean {
  const text = String(address ?? '').trim();
  if (/^0x/i.test(text) && erc20Token(text)) return true;
  return trc20Token(text) !== undefined;
}

