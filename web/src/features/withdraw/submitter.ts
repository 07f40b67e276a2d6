// The machinery behind a send: beneficiary on the way, the withdrawal, and the reconciliation of
// submissions whose outcome is unknown. Kept free of React so its timing can be tested.
import { sameAddress } from '../../data/recipients';
import type { Beneficiary } from '../beneficiaries';
import { isActiveBeneficiary } from '../../data/recipients';
import {
  CODES,
  CREATE_ERROR,
  OTP_REQUIRED,
  OUTCOME_UNKNOWN,
  RATE_LIMITED,
  UNEXPECTED_ERROR,
  WITHDRAW_HOLD,
  isHoldError,
  withdrawErrorText,
  type Translate,
  type WithdrawErrorClass,
} from './errors';
import { holdFromGate, type HoldGate, type SendGate } from './hold';
import {
  combineReconciliations,
  findCreatedWithdrawal,
  takeBaseline,
  type Reconciliation,
  type WithdrawBaseline,
  type WithdrawRow,
} from './reconcile';
import type { WithdrawData } from './withdrawSlice';

export interface SendSubmission {
  currency: string;
  address: string;
  gross: string;
  note: string;
  saved: Beneficiary | null;
  newName: string;
}

export type SendOutcome =
  | { kind: 'sent'; row: WithdrawRow | null; beneficiary: Beneficiary; createdHere: boolean; submission: SendSubmission }
  | { kind: 'reconciled'; row: WithdrawRow; createdAt: string | null; beneficiary: Beneficiary | null; createdHere: boolean; submission: SendSubmission };

export type SendFailure =
  | { kind: 'otp'; message: string }
  | { kind: 'rate'; message: string }
  | { kind: 'gate'; gate: SendGate }
  | { kind: 'amount'; message: string }
  | { kind: 'unknown'; message: string }
  | { kind: 'pendingDefensive'; message: string }
  | { kind: 'close'; message: string }
  // Another submit is running: this one sent nothing.
  | { kind: 'busy' }
  // What the review showed no longer holds (`holds` said so): nothing was sent.
  | { kind: 'changed' };

export type SubmitAnswer = { ok: true; outcome: SendOutcome } | { ok: false; failure: SendFailure };

type Settled<T, E> = { ok: true; value: T } | { ok: false; error: E };

export interface SubmitterDeps {
  t: Translate;
  fetchLatest: (currency: string) => Promise<{ ok: boolean; rows: WithdrawRow[] }>;
  createBeneficiary: (args: { currency: string; name: string; data: { address: string } }) => Promise<Settled<Beneficiary, string>>;
  withdraw: (data: WithdrawData, idempotencyKey: string) => Promise<Settled<unknown, WithdrawErrorClass>>;
  refetchBeneficiaries: (currency: string) => void;
  refetchProfile: () => void;
  onHold: (hold: HoldGate) => void;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
  newKey: () => string;
}

interface Pending {
  submission: SendSubmission;
  // null: the snapshot before the send failed, so an older identical row can't be told apart.
  baseline: WithdrawBaseline | null;
  beneficiary: Beneficiary | null;
  createdHere: boolean;
  // The idempotency key of a request whose answer was lost; null when the backend answered.
  key: string | null;
}

interface CreatedHere {
  beneficiary: Beneficiary;
  currency: string;
  address: string;
}

export const FIRST_CHECK_MS = 1_500;
export const SECOND_CHECK_MS = 3_500;

const AMOUNT_CODES = new Set<string>([
  CODES.invalidAmount,
  CODES.nonDecimalAmount,
  CODES.nonPositiveAmount,
  CODES.insufficientBalance,
  CODES.withdrawalDisabled,
]);
const OTP_CODES = new Set<string>([CODES.invalidOtp, CODES.nonIntegerOtp]);
const DUPLICATE = CODES.duplicateAddress;

const sameSubmission = (a: SendSubmission, b: SendSubmission) =>
  a.currency.toLowerCase() === b.currency.toLowerCase() && sameAddress(a.address, b.address) && a.gross === b.gross;

export function createSendSubmitter(deps: SubmitterDeps) {
  const { t } = deps;
  let baseline: WithdrawBaseline | null = null;
  let created: CreatedHere | null = null;
  let pending: Pending | null = null;

  const unknownFailure = (): SubmitAnswer => ({ ok: false, failure: { kind: 'unknown', message: t('withdraw.errors.unknownOutcome') } });

  async function reconcileOnce(p: Pending): Promise<Reconciliation | null> {
    const latest = await deps.fetchLatest(p.submission.currency);
    if (!latest.ok) return null;
    return findCreatedWithdrawal({
      rows: latest.rows,
      baseline: p.baseline,
      currency: p.submission.currency,
      address: p.submission.address,
      gross: p.submission.gross,
    });
  }

  const reconciled = (p: Pending, row: WithdrawRow): SubmitAnswer => ({
    ok: true,
    outcome: {
      kind: 'reconciled',
      row,
      createdAt: typeof row.created_at === 'string' ? row.created_at : null,
      beneficiary: p.beneficiary,
      createdHere: p.createdHere,
      submission: p.submission,
    },
  });

  // The beneficiary made on this screen, only for the very currency and address it was made for.
  function createdFor(s: SendSubmission): CreatedHere | null {
    if (!created) return null;
    return created.currency.toLowerCase() === s.currency.toLowerCase() && sameAddress(created.address, s.address) ? created : null;
  }

  async function recheck(p: Pending, code: string): Promise<SubmitAnswer> {
    await deps.sleep(FIRST_CHECK_MS);
    const first = await reconcileOnce(p);
    let second = first;
    if (first?.kind !== 'created') {
      await deps.sleep(SECOND_CHECK_MS);
      second = await reconcileOnce(p);
    }
    const combined = combineReconciliations([first, second]);
    if (combined.kind === 'created') return reconciled(p, combined.row);
    // Not found yet is not proof that it never will be: keep it to be checked before any new send.
    pending = p;
    if (combined.kind === 'absent') {
      const message = code === CREATE_ERROR ? withdrawErrorText(CODES.createError, t) : t('withdraw.errors.notCreated');
      return { ok: false, failure: { kind: 'close', message } };
    }
    return unknownFailure();
  }

  const changed: SubmitAnswer = { ok: false, failure: { kind: 'changed' } };

  async function run(s: SendSubmission, otp: string, holds: () => boolean): Promise<SubmitAnswer> {
    let key = deps.newKey();
    if (pending) {
      const p = pending;
      const found = await reconcileOnce(p);
      if (found?.kind === 'created') {
        pending = null;
        return reconciled(p, found.row);
      }
      if (found?.kind !== 'absent') return unknownFailure();
      // The same send again keeps the key of its lost request, so the backend runs it at most once.
      // The earlier send stays pending until this one goes out: a send stopped on the way checks
      // again first, and keeps the key.
      if (p.key && sameSubmission(p.submission, s)) key = p.key;
    }

    let beneficiary: Beneficiary | null = s.saved;
    let createdHere = false;
    if (!beneficiary) {
      const earlier = createdFor(s);
      if (earlier) {
        if (!isActiveBeneficiary(earlier.beneficiary)) {
          return { ok: false, failure: { kind: 'pendingDefensive', message: t('withdraw.pendingDefensive') } };
        }
        beneficiary = earlier.beneficiary;
        createdHere = true;
      }
    }
    if (!beneficiary) {
      if (!holds()) return changed;
      const made = await deps.createBeneficiary({ currency: s.currency, name: s.newName, data: { address: s.address } });
      if (!made.ok) {
        if (made.error === DUPLICATE) deps.refetchBeneficiaries(s.currency);
        return { ok: false, failure: { kind: 'close', message: withdrawErrorText(made.error, t, 'addressBook.saveFailed') } };
      }
      created = { beneficiary: made.value, currency: s.currency, address: s.address };
      if (!isActiveBeneficiary(made.value)) {
        return { ok: false, failure: { kind: 'pendingDefensive', message: t('withdraw.pendingDefensive') } };
      }
      beneficiary = made.value;
      createdHere = true;
    }

    const note = s.note.trim();
    const data: WithdrawData = { otp, beneficiary_id: beneficiary.id, currency: s.currency, amount: s.gross };
    if (note) data.note = note;
    const sendBaseline = baseline;
    // Checked at the very moment of sending: anything the review showed that changed stops it.
    if (!holds()) return changed;
    pending = null;
    const answer = await deps.withdraw(data, key);
    if (answer.ok) {
      const row = typeof answer.value === 'object' && answer.value !== null && !Array.isArray(answer.value) ? (answer.value as WithdrawRow) : null;
      return { ok: true, outcome: { kind: 'sent', row, beneficiary, createdHere, submission: s } };
    }

    const error = answer.error ?? UNEXPECTED_ERROR;
    if (isHoldError(error)) {
      const until = error.until ? new Date(error.until) : null;
      const gate: SendGate = { kind: 'hold', until: until && Number.isFinite(until.getTime()) ? until : null };
      const hold = holdFromGate(gate, deps.now());
      if (hold) deps.onHold(hold);
      return { ok: false, failure: { kind: 'gate', gate } };
    }
    const code = typeof error === 'string' ? error : UNEXPECTED_ERROR;
    if (code === OTP_REQUIRED) {
      deps.refetchProfile();
      return { ok: false, failure: { kind: 'gate', gate: { kind: 'otpRequired' } } };
    }
    if (code === WITHDRAW_HOLD) {
      deps.onHold({ untilMs: null });
      return { ok: false, failure: { kind: 'gate', gate: { kind: 'hold', until: null } } };
    }
    if (code === RATE_LIMITED) return { ok: false, failure: { kind: 'rate', message: t('withdraw.errors.rateLimited') } };
    if (OTP_CODES.has(code)) return { ok: false, failure: { kind: 'otp', message: withdrawErrorText(code, t) } };
    if (AMOUNT_CODES.has(code)) return { ok: false, failure: { kind: 'amount', message: withdrawErrorText(code, t) } };
    if (code === DUPLICATE) deps.refetchBeneficiaries(s.currency);
    if (code === OUTCOME_UNKNOWN || code === CREATE_ERROR) {
      const lostKey = code === OUTCOME_UNKNOWN ? key : null;
      return recheck({ submission: s, baseline: sendBaseline, beneficiary, createdHere, key: lostKey }, code);
    }
    return { ok: false, failure: { kind: 'close', message: withdrawErrorText(code, t) } };
  }

  // One submit at a time, decided before the first await: a second click, an Enter or the code
  // field's own submit while one runs sends nothing.
  let running = false;
  async function submit(s: SendSubmission, otp: string, holds: () => boolean = () => true): Promise<SubmitAnswer> {
    if (running) return { ok: false, failure: { kind: 'busy' } };
    running = true;
    try {
      return await run(s, otp, holds);
    } finally {
      running = false;
    }
  }

  return {
    submit,
    isRunning: () => running,
    async prepare(currency: string): Promise<void> {
      if (pending) return;
      const latest = await deps.fetchLatest(currency);
      if (pending) return;
      baseline = latest.ok ? takeBaseline(latest.rows) : null;
    },
    hasPendingUnknown: () => pending !== null,
  };
}

export type SendSubmitter = ReturnType<typeof createSendSubmitter>;
