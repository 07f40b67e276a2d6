// What each of the backend's withdrawal states means, in one table: the send's reconciliation and
// result, the recipient history, the activity feed and the deletion check all read it here.

// Sent: it left the account. Pending: on its way (or waiting to be). Failed: it did not go out.
export type WithdrawalStatus = 'sent' | 'pending' | 'failed';

// Where a pending withdrawal waits.
export type WithdrawalStage = 'preparing' | 'submitted' | 'approval' | 'network' | 'review';

export interface WithdrawalMeaning {
  status: WithdrawalStatus;
  stage?: WithdrawalStage;
  // Failed to go out, its funds reserved in the account until support completes or cancels it.
  onHold?: true;
  // Nothing more happens to its money: sent, or failed with the funds given back.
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
  // Failed, the funds not back yet.
  errored: { status: 'failed', final: false },
  refunding: { status: 'failed', final: false },
  skipped: { status: 'failed', onHold: true, final: false },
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

// Failed and not on hold: it never went out and holds nothing back, so the same send may go again.
export const failedOutright = (m: WithdrawalMeaning) => m.status === 'failed' && !m.onHold;
