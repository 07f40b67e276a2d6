// The send form's rules that are neither amounts nor readiness: the shortcuts, the nudge towards
// a test send, the lines the form shows and the result the send hands on. The form runs them on
// every render.
import { compareDecimal, floorTo, gtDecimal, isDecimal, normalizeDecimal, percentOf, positiveOrZero, subDecimal } from '../../shared/format/decimalMath';
import { failedOutright, heldBack, withdrawalMeaning } from '../../data/transactions/withdrawalStates';
import { defaultBeneficiaryName, lookalikeName, type LoadState, type RecipientTrust } from '../../data/recipients';
import type { AmountBasis, AmountError } from './amounts';
import { netAmount } from './amounts';
import { holdActive, type HoldGate } from './hold';
import type { SendOutcome } from './submitter';

// Above this USD value a first send to an address suggests sending the minimum first.
export const TEST_NUDGE_USD = 500;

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

export type SendStatus = 'network' | 'approval' | 'done' | 'failed' | 'held' | 'received';

export interface SendResult {
  net: string;
  gross: string;
  // The fee the booked withdrawal carries.
  fee: string;
  // What the review said the recipient gets, when the booked withdrawal differs from it; else null.
  reviewedNet: string | null;
  address: string;
  name: string;
  note: string;
  saved: boolean;
  id: string;
  currency: string;
  createdAt: string;
  status: SendStatus;
}

const isDecimalText = (v: unknown): v is string => typeof v === 'string' && isDecimal(v);

// Where the booked withdrawal stands, as far as its state tells: only states on the network say
// it awaits confirmation; only a final failed state says it failed (nothing was sent). One failed
// but not final is on hold: not sent yet, its funds reserved, and it may still go out.
export function sendStatusOf(state: string, needsApproval: boolean): SendStatus {
  const meaning = withdrawalMeaning(state);
  if (failedOutright(meaning)) return 'failed';
  if (heldBack(meaning)) return 'held';
  if (meaning.status === 'sent') return 'done';
  if (meaning.stage === 'network') return 'network';
  if (meaning.stage === 'approval' || needsApproval) return 'approval';
  return meaning.stage === 'submitted' ? 'network' : 'received';
}

// What the result screen shows of a send that went out (or was found on the backend afterwards):
// the amount and fee of the booked withdrawal, and whether they differ from the review.
export function sendResultOf(
  outcome: SendOutcome,
  form: { gross: string; fee: string | null; needsApproval: boolean },
  nowIso: string,
): SendResult {
  const s = outcome.submission;
  const row = outcome.row;
  const state = String(row.state ?? '').toLowerCase();
  // The approval estimate holds for the amount on the form; a reconciled send may differ from it.
  const approval = outcome.kind === 'sent' || s.gross === form.gross ? form.needsApproval : false;
  const createdAt = typeof row.created_at === 'string' && row.created_at ? row.created_at : outcome.kind === 'reconciled' ? (outcome.createdAt ?? nowIso) : nowIso;
  const booked = isDecimalText(row.amount) && isDecimalText(row.fee);
  const fee = booked ? normalizeDecimal(row.fee as string) : (form.fee ?? '0');
  const net = booked ? positiveOrZero(normalizeDecimal(row.amount as string)) : netAmount(s.gross, fee);
  const reviewedNet = form.fee !== null && s.gross === form.gross ? netAmount(s.gross, form.fee) : null;
  const beneficiary = outcome.beneficiary;
  return {
    net,
    gross: s.gross,
    fee,
    reviewedNet: reviewedNet !== null && compareDecimal(reviewedNet, net) !== 0 ? reviewedNet : null,
    address: s.address,
    name: (beneficiary && typeof beneficiary.name === 'string' && beneficiary.name) || s.newName,
    note: s.note.trim(),
    saved: outcome.createdHere,
    id: typeof row.id === 'number' || typeof row.id === 'string' ? String(row.id) : '',
    currency: s.currency,
    createdAt,
    status: sendStatusOf(state, approval),
  };
}
