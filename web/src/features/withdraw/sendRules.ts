// The send form's rules that are neither amounts nor readiness: the shortcuts, the nudge towards
// a test send, the lines the form shows and the result the send hands on. The form runs them on
// every render.
import { floorTo, gtDecimal, percentOf, positiveOrZero, subDecimal } from '../../shared/format/decimalMath';
import { defaultBeneficiaryName, lookalikeName, type LoadState, type RecipientTrust } from '../../data/recipients';
import type { AmountBasis, AmountError } from './amounts';
import { netAmount } from './amounts';
import { holdActive, type HoldGate } from './hold';
import type { SendOutcome } from './submitter';

// Above this USD value a first send to an address suggests sending the minimum first.
export const TEST_NUDGE_USD = 500;
const NETWORK_STATES = new Set(['processing', 'confirming', 'succeed', 'collected', 'confirmed']);

// Whether the route opened a coin that has networks, which then opens its funded network once.
export function needsRouteCorrection(contextId: string, address: string | undefined, walletCount: number, networkCount: number): boolean {
  return !contextId.includes('.') && !address && walletCount > 0 && networkCount > 1;
}

// MAX (null) floors the free balance to the precision; a percentage truncates its share.
export function shortcutAmount(free: string, pct: number | null, precision: number): string {
  return positiveOrZero(pct === null ? floorTo(free, precision) : percentOf(free, pct, precision));
}

export function balanceAfter(free: string, gross: string): string {
  return positiveOrZero(subDecimal(free, gross));
}

export interface NudgeInput {
  trust: RecipientTrust | null;
  minimum: string;
  gross: string;
  usdValue: number | null;
  balancesKnown: boolean;
  free: string;
}

// A first send of more than the minimum and worth a lot (or, without a price, more than half the
// balance) suggests a test send of the minimum.
export function showsTestNudge({ trust, minimum, gross, usdValue, balancesKnown, free }: NudgeInput): boolean {
  if (trust?.kind !== 'first' || !gtDecimal(minimum, '0') || !gtDecimal(gross, minimum)) return false;
  if (usdValue !== null) return usdValue >= TEST_NUDGE_USD;
  return balancesKnown && gtDecimal(free, '0') && !gtDecimal(subDecimal(free, gross), gross) && gtDecimal(gross, '0');
}

export type TrustLine = 'known' | 'first' | 'newAddress' | null;

export function trustLineOf(valid: boolean, trust: RecipientTrust | null, saved: boolean): TrustLine {
  if (!valid) return null;
  if (trust?.kind === 'known') return 'known';
  if (trust?.kind === 'first') return 'first';
  return saved ? null : 'newAddress';
}

export type AmountLine = Exclude<AmountError, null> | 'balanceWithFee' | 'fiat' | null;

// The line under the amount: its error, or else its value in the display currency.
export function amountLineOf(error: AmountError, basis: AmountBasis, gross: string, hasFiat: boolean): AmountLine {
  if (error === 'balance' && basis === 'net') return 'balanceWithFee';
  if (error) return error;
  return gross !== '0' && hasFiat ? 'fiat' : null;
}

export function canOpenReview(ready: boolean, hold: HoldGate | null, now: number): boolean {
  return ready && !(hold && holdActive(hold, now));
}

// A new address is named after its payment link's label when no entry has that name, or one
// that looks the same.
export function defaultSendName(linkLabel: string, bookState: LoadState, beneficiaries: ReadonlyArray<{ name?: unknown }>, coinName: string, baseText: string): string {
  const label = linkLabel.trim();
  if (label && bookState === 'ok' && lookalikeName(label, beneficiaries) === null) return label;
  return defaultBeneficiaryName(coinName, beneficiaries, baseText);
}

export interface SendResult {
  net: string;
  gross: string;
  address: string;
  name: string;
  note: string;
  saved: boolean;
  id: string;
  currency: string;
  createdAt: string;
  status: 'network' | 'approval';
}

// What the result screen shows of a send that went out (or was found on the backend afterwards).
export function sendResultOf(outcome: SendOutcome, form: { gross: string; fee: string; needsApproval: boolean }, nowIso: string): SendResult {
  const s = outcome.submission;
  const row = outcome.row;
  const state = String(row?.state ?? '').toLowerCase();
  // The approval estimate holds for the amount on the form; a reconciled send may differ from it.
  const approval = outcome.kind === 'sent' || s.gross === form.gross ? form.needsApproval : false;
  const status = NETWORK_STATES.has(state) ? 'network' : state === 'accepted' || approval ? 'approval' : 'network';
  const createdAt =
    outcome.kind === 'sent'
      ? typeof row?.created_at === 'string' && row.created_at
        ? row.created_at
        : nowIso
      : (outcome.createdAt ?? nowIso);
  const beneficiary = outcome.beneficiary;
  return {
    net: netAmount(s.gross, form.fee),
    gross: s.gross,
    address: s.address,
    name: (beneficiary && typeof beneficiary.name === 'string' && beneficiary.name) || s.newName,
    note: s.note.trim(),
    saved: outcome.createdHere,
    id: row && (typeof row.id === 'number' || typeof row.id === 'string') ? String(row.id) : '',
    currency: s.currency,
    createdAt,
    status,
  };
}
