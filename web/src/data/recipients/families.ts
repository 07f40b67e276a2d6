// The address families the wallet knows and the check of an address against a coin and network.

export type AddressFamily = 'bitcoin' | 'ethereum' | 'tron' | 'litecoin' | 'solana';

// The order in which a family is detected: an address of several patterns takes the first.
export const FAMILIES: readonly AddressFamily[] = ['bitcoin', 'ethereum', 'tron', 'litecoin', 'solana'];

const B58 = '1-9A-HJ-NP-Za-km-z';
const BECH32 = '02-9ac-hj-np-z';

export const ADDRESS_PATTERNS: Record<AddressFamily, readonly RegExp[]> = {
  bitcoin: [new RegExp(`^[13][${B58}]{24,33}$`), new RegExp(`^bc1[${BECH32}]{8,87}$`)],
  ethereum: [/^0x[0-9a-fA-F]{40}$/],
  tron: [new RegExp(`^T[${B58}]{33}$`)],
  // Current Litecoin forms only: "L" and "M" base58 and "ltc1" bech32. The old "3" form is the
  // Bitcoin one and can't be told apart from it.
  litecoin: [new RegExp(`^[LM][${B58}]{26,33}$`), new RegExp(`^ltc1[${BECH32}]{8,87}$`)],
  // A Solana address is a 32-byte key in base58; the length test below rules out the 25-byte
  // Bitcoin, Litecoin and Tron forms that share the alphabet.
  solana: [new RegExp(`^[${B58}]{32,44}$`)],
};

export const GENERIC_ADDRESS = /^[A-Za-z0-9]{20,128}$/;

export const COIN_FAMILIES: Record<string, readonly AddressFamily[]> = {
  btc: ['bitcoin'],
  eth: ['ethereum'],
  usdc: ['ethereum'],
  shib: ['ethereum'],
  aave: ['ethereum'],
  sand: ['ethereum'],
  link: ['ethereum'],
  hot: ['ethereum'],
  trx: ['tron'],
  ltc: ['litecoin'],
  sol: ['solana'],
  usdt: ['ethereum', 'tron'],
};

export const FAMILY_LABELS: Record<AddressFamily, string> = {
  bitcoin: 'Bitcoin',
  ethereum: 'Ethereum (ERC-20)',
  tron: 'Tron (TRC-20)',
  litecoin: 'Litecoin',
  solana: 'Solana',
};

const BECH32_PREFIX: Partial<Record<AddressFamily, string>> = { bitcoin: 'BC1', litecoin: 'LTC1' };

// Upper-case bech32 (as QR codes carry it) is read in lower case; nothing else is folded.
function bech32Candidate(text: string, family: AddressFamily): string {
  const prefix = BECH32_PREFIX[family];
  return prefix && text.startsWith(prefix) && text === text.toUpperCase() ? text.toLowerCase() : text;
}

const B58_DIGITS = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';

// The number of bytes a base58 text stands for (each leading "1" is a zero byte).
export function base58ByteLength(text: string): number | null {
  const bytes: number[] = [];
  for (const ch of text) {
    let carry = B58_DIGITS.indexOf(ch);
    if (carry < 0) return null;
    for (let i = 0; i < bytes.length; i += 1) {
      carry += bytes[i]! * 58;
      bytes[i] = carry & 0xff;
      carry >>= 8;
    }
    while (carry > 0) {
      bytes.push(carry & 0xff);
      carry >>= 8;
    }
  }
  let zeros = 0;
  while (text[zeros] === '1') zeros += 1;
  return zeros + bytes.length;
}

export function matchesFamily(text: string, family: AddressFamily): boolean {
  const candidate = bech32Candidate(text, family);
  if (!ADDRESS_PATTERNS[family].some((re) => re.test(candidate))) return false;
  return family !== 'solana' || base58ByteLength(candidate) === 32;
}

export function addressFamilyOf(text: string | null | undefined): AddressFamily | null {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return null;
  return FAMILIES.find((family) => matchesFamily(trimmed, family)) ?? null;
}

// Networks that run the Ethereum address format under their usual names.
// ("Polygon PoS", "Arbitrum One", "OP Mainnet", "Avalanche C-Chain", "BNB Smart Chain (BEP20)"...).
const ETHEREUM_FORMAT_NETWORKS = /^(bep-?20|bsc|bnb ?smart ?chain|polygon|matic|arbitrum|arb|optimism|op|base|avaxc|avax[- ]c|avalanche c)\b/;

// "mainnet" stands for the coin's own chain and says nothing about its address format.
export const PLACEHOLDER_NETWORK = 'mainnet';

export function familyOfNetworkName(name: string | null | undefined): AddressFamily | null {
  const n = String(name ?? '').trim().toLowerCase();
  if (!n || n === PLACEHOLDER_NETWORK) return null;
  if (n.includes('trc') || n.includes('tron') || n === 'trx') return 'tron';
  if (n.includes('erc') || n.includes('eth') || ETHEREUM_FORMAT_NETWORKS.test(n)) return 'ethereum';
  if (n.includes('btc') || n.includes('bitcoin')) return 'bitcoin';
  if (n === 'ltc' || n.includes('litecoin')) return 'litecoin';
  if (n === 'sol' || n === 'spl' || n.includes('solana')) return 'solana';
  return null;
}

// The family an address must have on a network: the network's own (by its name, else by the
// network currency's suffix); a coin's only family where the network is its own chain (no name,
// or the placeholder). A named network of no known family, or a coin of several, decides nothing:
// the parent coin's families are never borrowed for another network.
export function familiesFor(id: string | null | undefined, networkName?: string | null): AddressFamily[] {
  const byName = familyOfNetworkName(networkName);
  if (byName) return [byName];
  const lower = String(id ?? '').toLowerCase();
  const dot = lower.indexOf('.');
  if (dot >= 0) {
    const bySuffix = familyOfNetworkName(lower.slice(dot + 1));
    return bySuffix ? [bySuffix] : [];
  }
  const name = String(networkName ?? '').trim().toLowerCase();
  if (name && name !== PLACEHOLDER_NETWORK) return [];
  const known = COIN_FAMILIES[lower] ?? [];
  return known.length === 1 ? [...known] : [];
}

// `unchecked`: the network's family is not known, so the address could only be read as plausible.
export type NetworkCheck = { ok: true; family: AddressFamily } | { ok: true; unchecked: true } | { ok: false; expected: AddressFamily[] };

export function checkAddressForNetwork(address: string | null | undefined, id: string | null | undefined, networkName?: string | null): NetworkCheck {
  const text = String(address ?? '').trim();
  const families = familiesFor(id, networkName);
  if (families.length === 0) return GENERIC_ADDRESS.test(text) ? { ok: true, unchecked: true } : { ok: false, expected: [] };
  const family = families.find((f) => matchesFamily(text, f));
  return family ? { ok: true, family } : { ok: false, expected: families };
}
