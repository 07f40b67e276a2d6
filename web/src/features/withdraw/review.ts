// The rules that decide whether a send may be reviewed and sent, and what the open review pinned.
// The screen runs them on every render, and once more at the moment it sends.
import { acknowledgementKey, normalizeAddress, type RecipientCheck } from '../../data/recipients';
import type { AmountError } from './amounts';

export type BlockReason = 'disabled' | 'checking' | 'recipient' | 'ack' | 'balance' | 'amount' | 'amountErr' | null;

export interface ReadinessInput {
  withdrawalEnabled: boolean;
  check: RecipientCheck;
  // The acknowledgement key the user confirmed, or null.
  ack: string | null;
  balancesKnown: boolean;
  entry: string;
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
  if (input.gross === '0' || !input.entry) return 'amount';
  if (input.amountError) return 'amountErr';
  return null;
}

// What the review dialog shows and the send will use.
export interface ReviewSnapshot {
  gross: string;
  fee: string;
  recipient: string;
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

export function reviewSnapshot(check: RecipientCheck, gross: string, fee: string): ReviewSnapshot {
  return { gross, fee, recipient: recipientKey(check) };
}

// Why an open review no longer holds: a changed amount or fee, or a changed recipient verdict.
export function reviewChange(pinned: ReviewSnapshot, now: ReviewSnapshot, blocked: BlockReason): 'amount' | 'recipient' | null {
  if (pinned.recipient !== now.recipient) return 'recipient';
  if (pinned.gross !== now.gross || pinned.fee !== now.fee) return 'amount';
  if (blocked === 'amountErr' || blocked === 'amount' || blocked === 'balance') return 'amount';
  if (blocked !== null) return 'recipient';
  return null;
}
