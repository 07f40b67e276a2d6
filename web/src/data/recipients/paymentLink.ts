// Reading payment links ("bitcoin:", "ethereum:", "tron:" and foreign schemes) into a recipient.
import { fromScaled } from '../../shared/format/decimalMath';
import { GENERIC_ADDRESS, addressFamilyOf, matchesFamily, type AddressFamily } from './families';
import { controlsToSpaces, stripInvisible } from './text';
import { erc20Token, isTokenContract, own, trc20Token } from './tokens';

export { ERC20_TOKENS, TRC20_TOKENS, isTokenContract, type TokenInfo } from './tokens';

export type LinkScheme = 'plain' | 'bitcoin' | 'ethereum' | 'tron' | 'other';
export type LinkRefusal = 'unreadable' | 'unsupported' | 'otherChain' | 'tokenContract' | 'unknownToken';

export interface PaymentLink {
  scheme: LinkScheme;
  address: string;
  asset?: string;
  amount?: string;
  amountDropped?: true;
  tokenRecipient?: true;
  label?: string;
  refusal?: LinkRefusal;
  chainId?: number;
  schemeName?: string;
}

export const SCHEME_NAMES: Readonly<Record<string, string>> = {
  smartchain: 'BNB Smart Chain',
  bnb: 'BNB',
  bitcoincash: 'Bitcoin Cash',
  tron: 'Tron',
  trx: 'Tron',
  polygon: 'Polygon',
  matic: 'Polygon',
};

type Query = Map<string, string[]>;
type Param = { kind: 'absent' } | { kind: 'bad' } | { kind: 'one'; value: string };

function decode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

export function parseLinkQuery(query: string): Query {
  const params: Query = new Map();
  for (const part of query.split('&')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    const rawKey = eq < 0 ? part : part.slice(0, eq);
    const key = (decode(rawKey) ?? rawKey).toLowerCase();
    const list = params.get(key) ?? [];
    list.push(eq < 0 ? '' : part.slice(eq + 1));
    params.set(key, list);
  }
  return params;
}

function param(query: Query, key: string): Param {
  const values = query.get(key);
  if (!values) return { kind: 'absent' };
  if (values.length !== 1) return { kind: 'bad' };
  const value = decode(values[0]!);
  return value === null ? { kind: 'bad' } : { kind: 'one', value };
}

const CONTRACT_KEYS = ['contractaddress', 'contract_address', 'contract', 'token'];

function contractParam(query: Query): Param {
  const present = CONTRACT_KEYS.filter((key) => query.has(key));
  if (present.length === 0) return { kind: 'absent' };
  if (present.length > 1) return { kind: 'bad' };
  return param(query, present[0]!);
}

const UINT256_MAX = (1n << 256n) - 1n;
const LINK_INTEGER_RE = /^\+?(\d*)(?:\.(\d+))?(?:[eE](\d{1,3}))?$/;

// A whole number of base units ("1.5e6", "1000"); null when it is not one or is out of range.
export function parseLinkInteger(text: string): bigint | null {
  const match = LINK_INTEGER_RE.exec(text);
  if (!match) return null;
  const [, int = '', frac = '', exp = '0'] = match;
  if (int === '' && frac === '') return null;
  let digits = (int + frac).replace(/^0+(?=\d)/, '');
  if (digits.length > 100) return null;
  const shift = Number(exp) - frac.length;
  if (shift >= 0) {
    if (digits !== '0') digits += '0'.repeat(shift);
  } else {
    const cut = Math.min(-shift, digits.length);
    if (/[1-9]/.test(digits.slice(digits.length - cut))) return null;
    digits = digits.slice(0, digits.length - cut) || '0';
  }
  digits = digits.replace(/^0+(?=\d)/, '');
  if (digits.length > 78) return null;
  const value = BigInt(digits);
  return value > UINT256_MAX ? null : value;
}

function cleanLabel(text: string): string | undefined {
  const cleaned = controlsToSpaces(stripInvisible(text)).replace(/\s+/g, ' ').trim().slice(0, 60).trim();
  return cleaned || undefined;
}

const refuse = (scheme: LinkScheme, refusal: LinkRefusal, extra: Partial<PaymentLink> = {}): PaymentLink => ({
  scheme,
  address: '',
  refusal,
  ...extra,
});

const BTC_AMOUNT_RE = /^\d+(?:\.\d{1,8})?$/;

function parseBitcoin(path: string, query: Query): PaymentLink {
  if (!path) return refuse('bitcoin', 'unreadable');
  if ([...query.keys()].some((key) => key.startsWith('req-'))) return refuse('bitcoin', 'unsupported');
  const address = path.startsWith('BC1') && path === path.toUpperCase() ? path.toLowerCase() : path;
  const link: PaymentLink = { scheme: 'bitcoin', address, asset: 'btc' };
  const amount = param(query, 'amount');
  if (amount.kind === 'bad' || (amount.kind === 'one' && !BTC_AMOUNT_RE.test(amount.value))) {
    link.amountDropped = true;
  } else if (amount.kind === 'one') {
    const [intPart = '', fracPart = ''] = amount.value.split('.');
    const int = intPart.replace(/^0+/, '');
    const frac = fracPart.replace(/0+$/, '');
    if (int || frac) link.amount = frac ? `${int || '0'}.${frac}` : int;
  }
  const label = param(query, 'label');
  if (label.kind === 'one') {
    const cleaned = cleanLabel(label.value);
    if (cleaned) link.label = cleaned;
  }
  return link;
}

const ETH_PATH_RE = /^(?:pay-)?([^@/]*)(?:@([^/]*))?(?:\/(.*))?$/i;
const isEthAddress = (text: string) => matchesFamily(text, 'ethereum');

function baseUnits(p: Param, decimals: number, link: PaymentLink): void {
  if (p.kind === 'absent') return;
  const value = p.kind === 'one' ? parseLinkInteger(p.value) : null;
  if (value === null) link.amountDropped = true;
  else if (value > 0n) link.amount = fromScaled(value, decimals);
}

function parseEthereum(path: string, query: Query): PaymentLink {
  const match = ETH_PATH_RE.exec(path);
  const target = match?.[1] ?? '';
  if (!match || !target) return refuse('ethereum', 'unreadable');
  if (!isEthAddress(target)) return refuse('ethereum', /^0x/i.test(target) ? 'unreadable' : 'unsupported');
  const chain = match[2];
  if (chain !== undefined) {
    if (!/^\d{1,18}$/.test(chain)) return refuse('ethereum', 'unreadable');
    const chainId = Number(chain);
    if (chainId !== 1) return refuse('ethereum', 'otherChain', { chainId });
  }
  const fn = match[3];
  if (fn === undefined || fn === '') return plainEthTransfer(target, query);
  if (fn.toLowerCase() === 'transfer') return tokenTransfer(target, query);
  return refuse('ethereum', 'unsupported');
}

function plainEthTransfer(target: string, query: Query): PaymentLink {
  const contract = contractParam(query);
  if (contract.kind === 'bad') return refuse('ethereum', 'unreadable');
  if (query.has('address') || (query.has('uint256') && contract.kind === 'absent')) {
    if (erc20Token(target)) return refuse('ethereum', 'tokenContract');
    return refuse('ethereum', contract.kind === 'one' ? 'unreadable' : 'unknownToken');
  }
  const link: PaymentLink = { scheme: 'ethereum', address: target };
  if (contract.kind === 'one') {
    const token = erc20Token(contract.value);
    if (!token) return refuse('ethereum', 'unknownToken');
    link.asset = token.currency;
    if (query.has('value') || query.has('amount') || query.has('uint256')) link.amountDropped = true;
    return link;
  }
  if (query.has('amount')) {
    link.amountDropped = true;
    return link;
  }
  baseUnits(param(query, 'value'), 18, link);
  if (link.amount) link.asset = 'eth';
  return link;
}

function tokenTransfer(contract: string, query: Query): PaymentLink {
  const recipient = param(query, 'address');
  if (recipient.kind !== 'one' || !isEthAddress(recipient.value)) return refuse('ethereum', 'unreadable');
  const token = erc20Token(contract);
  if (!token) return refuse('ethereum', 'unknownToken');
  const link: PaymentLink = { scheme: 'ethereum', address: recipient.value, asset: token.currency, tokenRecipient: true };
  const units = param(query, 'uint256');
  if (query.has('amount') || units.kind === 'bad') link.amountDropped = true;
  else baseUnits(units, token.decimals, link);
  return link;
}

function parseTron(path: string, query: Query): PaymentLink {
  if (!path) return refuse('tron', 'unreadable');
  const family = addressFamilyOf(path);
  if (family !== 'tron') return family ? refuse('tron', 'otherChain', { schemeName: 'tron' }) : refuse('tron', 'unreadable');
  const link: PaymentLink = { scheme: 'tron', address: path };
  const contract = contractParam(query);
  if (contract.kind === 'bad') return refuse('tron', 'unreadable');
  if (contract.kind === 'one') {
    const token = trc20Token(contract.value);
    if (!token) return refuse('tron', 'unknownToken');
    link.asset = token.currency;
  }
  if (query.has('amount') || query.has('value')) link.amountDropped = true;
  return link;
}

// Schemes of a chain whose address family is known: their own addresses are not foreign to them.
const SCHEME_FAMILIES: Readonly<Record<string, AddressFamily>> = { solana: 'solana', litecoin: 'litecoin' };

function parseOther(schemeName: string, path: string, query: Query): PaymentLink {
  if (!GENERIC_ADDRESS.test(path)) return refuse('other', 'unreadable', { schemeName });
  const family = addressFamilyOf(path);
  if (family && own(SCHEME_FAMILIES, schemeName) !== family) return refuse('other', 'otherChain', { schemeName });
  const link: PaymentLink = { scheme: 'other', schemeName, address: path };
  if (query.has('amount') || query.has('value')) link.amountDropped = true;
  return link;
}

const SCHEME_RE = /^([A-Za-z][A-Za-z0-9+.-]*):/;

function parseUnguarded(text: string): PaymentLink {
  const match = SCHEME_RE.exec(text);
  if (!match) return { scheme: 'plain', address: text };
  const scheme = match[1]!.toLowerCase();
  const rest = text.slice(match[0].length).replace(/^\/+/, '');
  const q = rest.indexOf('?');
  const path = q < 0 ? rest : rest.slice(0, q);
  const query = parseLinkQuery(q < 0 ? '' : rest.slice(q + 1));
  switch (scheme) {
    case 'bitcoin':
      return parseBitcoin(path, query);
    case 'ethereum':
      return parseEthereum(path, query);
    case 'tron':
    case 'trx':
      return parseTron(path, query);
    default:
      return parseOther(scheme, path, query);
  }
}

export function parsePaymentLink(raw: string | null | undefined): PaymentLink {
  const link = parseUnguarded(stripInvisible(raw).trim());
  if (link.refusal || !isTokenContract(link.address)) return link;
  const refused: PaymentLink = { scheme: link.scheme, address: '', refusal: 'tokenContract' };
  if (link.schemeName) refused.schemeName = link.schemeName;
  return refused;
}

export function schemeDisplayName(scheme: string | null | undefined): string {
  const s = String(scheme ?? '');
  const name = own(SCHEME_NAMES, s) ?? (s ? s[0]!.toUpperCase() + s.slice(1) : '—');
  return name.length > 24 ? `${name.slice(0, 23)}…` : name;
}

export function linkRefusalKey(link: PaymentLink): string {
  if (link.refusal === 'otherChain' && link.chainId === undefined && link.schemeName) return 'withdraw.link.otherChainNamed';
  return `withdraw.link.${link.refusal ?? 'unreadable'}`;
}

export function linkRefusalVars(link: PaymentLink): Record<string, string> | undefined {
  if (link.refusal !== 'otherChain') return undefined;
  if (link.chainId === undefined && link.schemeName) return { name: schemeDisplayName(link.schemeName) };
  return { id: link.chainId === undefined ? '—' : String(link.chainId) };
}
