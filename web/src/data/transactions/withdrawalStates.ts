// What each of the backend's withdrawal states means, in one table: the send's reconciliation and
// result, the recipient history, the activity feed and the deletion check all read it here.

// Sent: it left the account. Pending: on its way (or waiting to be). Failed: it did not go out.
export type WithdrawalStatus = 'sent' | 'pending' | 'failed';

// Where a pending withdrawal waits.
export type WithdrawalStage = 'preparing' | 'submitted' | 'approval' | 'network' | 'review';

export interface WithdrawalMeaning {
  status: WithdrawalStatus;
  stage?: WithdrawalStage;
  // Nothing more happens to its money: sent, or failed with the funds given back. A failed state
  // that is not final holds its funds: it may still go out, so it is on hold (heldBack below).
  final: boolean;
}

export const WITHDRAWAL_STATES: Readonly<Record<string, WithdrawalMeaning>> = {
  prepared: { status: 'pending', stage: 'preparing', final: false },
  submitted: { status: 'pending', stage: 'submitted', final: false },
  accepted: { status: 'pending', stage: 'approval', final: false },
  processing: { status: 'pending', stage: 'network', final: false },
  confirming: { status: 'pending', stage: 'network', final: false },
  under_review: { status: 'pending', stage: 'review', final: false },
  to_reject: { status: 'pending', stage: 'review', final: false },
  succeed: { status: 'sent', final: true },
  collected: { status: 'sent', final: true },
  confirmed: { status: 'sent', final: true },
  failed: { status: 'failed', final: true },
  rejected: { status: 'failed', final: true },
  canceled: { status: 'failed', final: true },
  // Failed, the funds not back yet: on hold until it goes out again or its money returns.
  errored: { status: 'failed', final: false },
  refunding: { status: 'failed', final: false },
  skipped: { status: 'failed', final: false },
};

// A state this table does not know proves neither a send nor a failure: it is still on its way.
const UNKNOWN: WithdrawalMeaning = { status: 'pending', final: false };

export function withdrawalMeaning(state: unknown): WithdrawalMeaning {
  const key = typeof state === 'string' ? state.trim().toLowerCase() : '';
  return Object.hasOwn(WITHDRAWAL_STATES, key) ? WITHDRAWAL_STATES[key] : UNKNOWN;
}

// The state of a transaction row: `state`, else `aasm_state`.
export function rowStateOf(row: { state?: unknown; aasm_state?: unknown }): string {
  const raw = typeof row.state === 'string' && row.state ? row.state : row.aasm_state;
  return typeof raw === 'string' ? raw.toLowerCase() : '';
}

// Failed and final: it never went out and its funds are back, so the same send may go again and
// "nothing was sent" is true. Only this lets a send be told as failed.
export const failedOutright = (m: WithdrawalMeaning) => m.status === 'failed' && m.final;

// Failed but not final: it did not go out yet and its funds are still reserved. It may still go
// out (errored is processed again), so the send stays made-and-unsettled: never "nothing was
// sent", and the same send again is held back until the state is final.
export const heldBack = (m: WithdrawalMeaning) => m.status === 'failed' && !m.final;
