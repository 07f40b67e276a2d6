// The decision about a recipient field, run on every change of it.
import { beneficiaryAddress, beneficiaryName, isActiveBeneficiary, type Beneficiary } from './beneficiary';
import { addressFamilyOf, checkAddressForNetwork, familiesFor, type AddressFamily, type NetworkCheck } from './families';
import { readRecipientField, type LinkMeta, type RecipientSource } from './field';
import { findLookalike, type Lookalike, type RecipientCandidate } from './lookalike';
import { isNameQuery } from './names';
import { linkRefusalKey, linkRefusalVars, type PaymentLink } from './paymentLink';
import { normalizeAddress, sameAddress, stripInvisible } from './text';
import { coinOf } from '../../shared/coins';

export interface NetworkOption {
  effectiveId: string;
  name: string;
  label: string;
  withdrawalEnabled: boolean;
}

export interface RecentRecipient {
  address: string;
  key: string;
  lastAt: number;
  count: number;
  name: string | null;
  beneficiaryId: Beneficiary['id'] | null;
}

export type LoadState = 'loading' | 'ok' | 'error';

export type RecipientVerdict =
  | { kind: 'empty' }
  | { kind: 'search'; query: string; matches: Beneficiary[] }
  | { kind: 'refusal'; key: string; vars?: Record<string, string> }
  | { kind: 'otherCoin'; asset: string }
  | { kind: 'wrongNetwork'; detected: AddressFamily | null; switchTo: NetworkOption | null }
  | { kind: 'self' }
  | { kind: 'saved'; beneficiary: Beneficiary }
  | { kind: 'lookalike'; lookalike: Lookalike }
  // The saved and recent recipients it must be compared with are still loading.
  | { kind: 'checking' }
  | { kind: 'new'; unchecked: boolean };

export interface RecipientCheck {
  text: string;
  meta: LinkMeta | null;
  parsed: PaymentLink;
  verdict: RecipientVerdict;
  valid: boolean;
  // The network's address family is not known: the address is plausible, not checked.
  familyUnknown: boolean;
}

export interface RecipientInput {
  raw: string;
  source: RecipientSource;
  coin: string;
  effId: string;
  networkName?: string | null;
  networks?: readonly NetworkOption[];
  // The address book's entries of the coin, under any of its currencies.
  beneficiaries?: readonly Beneficiary[];
  recents?: readonly RecentRecipient[];
  ownAddresses?: readonly string[];
  bookState?: LoadState;
  feedState?: LoadState;
}

const SEARCH_LIMIT = 5;
const VALID = new Set<RecipientVerdict['kind']>(['self', 'saved', 'lookalike', 'new']);

function decide(input: RecipientInput, text: string, parsed: PaymentLink, meta: LinkMeta | null, network: NetworkCheck | null): RecipientVerdict {
  const coin = input.coin.toLowerCase();
  const effId = input.effId.toLowerCase();
  // Every active entry of the coin is compared for look-alikes, whether the backend files it under
  // the coin or a network; only the entries of this very currency can receive the send.
  const known = (input.beneficiaries ?? []).filter((b) => isActiveBeneficiary(b) && coinOf(String(b.currency)) === coin);
  const active = known.filter((b) => String(b.currency).toLowerCase() === effId);
  const own = (input.ownAddresses ?? []).filter(Boolean);

  if (!stripInvisible(input.raw).trim()) return { kind: 'empty' };
  if (parsed.scheme === 'plain' && isNameQuery(input.raw)) {
    const query = String(input.raw).trim();
    const needle = query.toLocaleLowerCase();
    const matches = active.filter((b) => beneficiaryName(b).toLocaleLowerCase().includes(needle)).slice(0, SEARCH_LIMIT);
    return { kind: 'search', query, matches };
  }
  if (parsed.refusal) {
    const vars = linkRefusalVars(parsed);
    return vars ? { kind: 'refusal', key: linkRefusalKey(parsed), vars } : { kind: 'refusal', key: linkRefusalKey(parsed) };
  }
  if (meta?.asset && meta.asset !== coin) return { kind: 'otherCoin', asset: meta.asset };
  if (!network?.ok) {
    const detected = addressFamilyOf(text);
    const switchTo = detected
      ? ((input.networks ?? []).find(
          (n) =>
            n.withdrawalEnabled &&
            n.effectiveId.toLowerCase() !== effId &&
            familiesFor(n.effectiveId, n.name).includes(detected),
        ) ?? null)
      : null;
    return { kind: 'wrongNetwork', detected, switchTo };
  }
  if (own.some((address) => sameAddress(text, address))) return { kind: 'self' };
  const saved = active.find((b) => sameAddress(text, beneficiaryAddress(b)));
  if (saved) return { kind: 'saved', beneficiary: saved };
  const candidates: RecipientCandidate[] = [
    ...own.map((address): RecipientCandidate => ({ address, name: null, kind: 'own' })),
    ...known
      .filter((b) => beneficiaryAddress(b))
      .map((b): RecipientCandidate => ({ address: beneficiaryAddress(b), name: beneficiaryName(b), kind: 'saved' })),
    ...(input.recents ?? []).map((r): RecipientCandidate => ({ address: r.address, name: r.name, kind: 'recent', lastAt: r.lastAt })),
  ];
  const lookalike = findLookalike(text, candidates);
  if (lookalike) return { kind: 'lookalike', lookalike };
  // A look-alike may still be among what has not arrived: an address is new only once both are read.
  if (input.bookState === 'loading' || input.feedState === 'loading') return { kind: 'checking' };
  return { kind: 'new', unchecked: input.bookState === 'error' || input.feedState === 'error' };
}

export function recipientVerdict(input: RecipientInput): RecipientCheck {
  const { text, meta, parsed } = readRecipientField(input.raw, input.source);
  const network = stripInvisible(input.raw).trim() ? checkAddressForNetwork(text, input.effId, input.networkName) : null;
  const verdict = decide(input, text, parsed, meta, network);
  const valid = VALID.has(verdict.kind);
  return { text, meta, parsed, verdict, valid, familyUnknown: valid && network !== null && 'unchecked' in network };
}

// What the user acknowledges before sending, as a key that changes with the warning: a new warning,
// another known address or another typed one asks again. null: nothing to acknowledge.
export function acknowledgementKey(check: RecipientCheck): string | null {
  const v = check.verdict;
  const parts: string[] = [];
  if (v.kind === 'self') parts.push('self');
  if (v.kind === 'lookalike') parts.push(`lookalike:${v.lookalike.kind}:${normalizeAddress(v.lookalike.address)}`);
  if (v.kind === 'new' && v.unchecked) parts.push('unchecked');
  if (check.familyUnknown) parts.push('family');
  return parts.length ? `${normalizeAddress(check.text)}|${parts.join('|')}` : null;
}
