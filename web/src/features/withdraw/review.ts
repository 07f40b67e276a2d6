// The rules that decide whether a send may be reviewed and sent, and what the open review pinned.
// The screen runs them on every render, and once more at the moment it sends.
import { acknowledgementKey, beneficiaryAddress, normalizeAddress, type RecipientCheck } from '../../data/recipients';
import type { Beneficiary } from '../beneficiaries';
import type { AmountError } from './amounts';

export type BlockReason = 'disabled' | 'checking' | 'recipient' | 'ack' | 'balance' | 'amount' | 'amountErr' | null;

export interface ReadinessInput {
  withdrawalEnabled: boolean;
  check: RecipientCheck;
  // The acknowledgement key the user confirmed, or null.
  ack: string | null;
  balancesKnown: boolean;
  entry: string;
  // The amount field holds a text that is not an amount.
  entryRefused?: boolean;
  gross: string;
  amountError: AmountError;
}

export function sendBlockReason(input: ReadinessInput): BlockReason {
  const { check } = input;
  if (!input.withdrawalEnabled) return 'disabled';
  if (check.verdict.kind === 'checking') return 'checking';
  if (!check.valid) return 'recipient';
  const needed = acknowledgementKey(check);
  if (needed !== null && needed !== input.ack) return 'ack';
  if (!input.balancesKnown) return 'balance';
  if (input.entryRefused) return 'amountErr';
  if (input.gross === '0' || !input.entry) return 'amount';
  if (input.amountError) return 'amountErr';
  return null;
}

// What the review dialog shows and the send will use.
export interface ReviewSnapshot {
  gross: string;
  fee: string;
  recipient: string;
  // A new address: its key, and the entries held then (the send saves the address on its way).
  newAddress: string | null;
  knownIds: readonly string[];
  // A saved address: the entry and its address key.
  saved: { id: string; address: string } | null;
}

// The recipient as decided: its address, verdict and whatever the verdict was measured against.
function recipientKey(check: RecipientCheck): string {
  const v = check.verdict;
  const detail =
    v.kind === 'saved'
      ? String(v.beneficiary.id)
      : v.kind === 'lookalike'
        ? `${v.lookalike.kind}:${normalizeAddress(v.lookalike.address)}`
        : v.kind === 'new'
          ? String(v.unchecked)
          : '';
  return [normalizeAddress(check.text), v.kind, detail, check.familyUnknown ? 'family' : ''].join('|');
}

export function reviewSnapshot(check: RecipientCheck, gross: string, fee: string, held: readonly Beneficiary[] = []): ReviewSnapshot {
  const v = check.verdict;
  return {
    gross,
    fee,
    recipient: recipientKey(check),
    newAddress: v.kind === 'new' ? normalizeAddress(check.text) : null,
    knownIds: v.kind === 'new' ? held.map((b) => String(b.id)) : [],
    saved: v.kind === 'saved' ? { id: String(v.beneficiary.id), address: normalizeAddress(beneficiaryAddress(v.beneficiary)) } : null,
  };
}

// The entry that the send itself saved for the new address it was reviewed with: the same recipient.
function savedOnTheWay(pinned: ReviewSnapshot, now: ReviewSnapshot): boolean {
  return pinned.newAddress !== null && now.saved !== null && now.saved.address === pinned.newAddress && !pinned.knownIds.includes(now.saved.id);
}

// Why an open review no longer holds: a changed amount or fee, or a changed recipient verdict.
export function reviewChange(pinned: ReviewSnapshot, now: ReviewSnapshot, blocked: BlockReason): 'amount' | 'recipient' | null {
  const onTheWay = savedOnTheWay(pinned, now);
  if (pinned.recipient !== now.recipient && !onTheWay) return 'recipient';
  if (pinned.gross !== now.gross || pinned.fee !== now.fee) return 'amount';
  if (blocked === 'amountErr' || blocked === 'amount' || blocked === 'balance') return 'amount';
  // The warning acknowledged for the new address covers the entry saved for it.
  if (blocked !== null && !(onTheWay && blocked === 'ack')) return 'recipient';
  return null;
}
