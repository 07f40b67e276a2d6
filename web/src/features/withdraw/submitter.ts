// The machinery behind a send: beneficiary on the way, the withdrawal, and the reconciliation of
// sends whose outcome is unknown. Kept free of React so its timing can be tested. The unresolved
// sends themselves live in the store (unresolved.ts), so they outlast this submitter.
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
  isUncertainCode,
  withdrawErrorText,
  type Translate,
  type WithdrawErrorClass,
} from './errors';
import { isSameSession, type SessionMark } from '../../shared/store/sessionMark';
import { holdFromGate, type HoldGate, type SendGate } from './hold';
import {
  backendTimeOf,
  combineReconciliations,
  findAfterSend,
  findCreatedWithdrawal,
  isWithdrawalRecordOf,
  takeBaseline,
  type Combined,
  type LatestAnswer,
  type Reconciliation,
  type SendTimes,
  type WithdrawBaseline,
  type WithdrawRow,
} from './reconcile';
import { heldBack, rowStateOf, withdrawalMeaning } from '../../data/transactions/withdrawalStates';
import { earlierSendFor, fromStoredBaseline, isSameSend, toStoredBaseline, type UnresolvedSend } from './unresolved';
import type { EarlierSendNotice, WithdrawData } from './withdrawSlice';
import { OUTCOME_LOOK_PAUSES_MS } from '../../shared/accountRecords';

export interface SendSubmission {
  currency: string;
  address: string;
  gross: string;
  note: string;
  saved: Beneficiary | null;
  newName: string;
  // The key of the earlier send the review showed this one completing, null for a new send. When
  // given and the submitter finds otherwise, nothing is sent.
  completes?: string | null;
}

export type SendOutcome =
  | { kind: 'sent'; row: WithdrawRow; beneficiary: Beneficiary; createdHere: boolean; submission: SendSubmission }
  // `earlier`: an earlier send found made, not this attempt (nothing new went out).
  | { kind: 'reconciled'; row: WithdrawRow; createdAt: string | null; beneficiary: Beneficiary | null; createdHere: boolean; submission: SendSubmission; earlier: boolean };

export type SendFailure =
  | { kind: 'otp'; message: string }
  | { kind: 'rate'; message: string }
  | { kind: 'gate'; gate: SendGate }
  | { kind: 'amount'; message: string }
  | { kind: 'unknown'; message: string }
  | { kind: 'pendingDefensive'; message: string }
  // This send was made before and is on hold (failed, its funds not back): it may still go out,
  // so it is not sent again; it stays unresolved until its state is final.
  | { kind: 'held'; message: string }
  // `paused`: the latest withdrawals couldn't be read, so nothing could go out (nothing was sent).
  | { kind: 'close'; message: string; paused?: true }
  // Another submit is running, here or for the same currency on another screen: nothing was sent.
  | { kind: 'busy' }
  // What the review showed no longer holds (`holds` said so, or the earlier send it completed is
  // settled or gone: `earlier`): nothing was sent.
  | { kind: 'changed'; earlier?: true }
  // The answer came after a lock or sign-out: the send stays unresolved and nothing is shown.
  | { kind: 'dropped' }
  // The session it started under was locked, signed out or changed before it went out: nothing
  // was sent or kept, and nothing is shown.
  | { kind: 'notSent' };

export type SubmitAnswer = { ok: true; outcome: SendOutcome } | { ok: false; failure: SendFailure };

// What "Check again" found for one unresolved send.
export type CheckAnswer =
  | { kind: 'created'; outcome: SendOutcome }
  | { kind: 'failed'; message: string }
  | { kind: 'held'; message: string }
  | { kind: 'absent'; message: string }
  | { kind: 'unknown'; message: string }
  | { kind: 'busy' };

type Settled<T, E> = { ok: true; value: T } | { ok: false; error: E };
export type WithdrawAnswer = Settled<unknown, WithdrawErrorClass> | { ok: false; dropped: true };

export interface SubmitterDeps {
  t: Translate;
  // The latest withdrawals of a currency; with `since`, every one in the window of those sends
  // (`complete` when the answer covers that whole window on the backend's clock).
  fetchLatest: (currency: string, since?: readonly SendTimes[]) => Promise<LatestAnswer>;
  createBeneficiary: (args: { currency: string; name: string; data: { address: string } }) => Promise<Settled<Beneficiary, string>>;
  withdraw: (data: WithdrawData, idempotencyKey: string) => Promise<WithdrawAnswer>;
  refetchBeneficiaries: (currency: string) => void;
  refetchProfile: () => void;
  onHold: (hold: HoldGate) => void;
  // An earlier send found made or failed while another one was submitted.
  tell: (notice: EarlierSendNotice) => void;
  // The session signed in now (null: none): a lock, a sign-out or another user moves it on.
  session: () => SessionMark | null;
  // The backend's time now (its answers' clock), or null while not known.
  serverNow: () => number | null;
  // The signed-in user's unresolved sends (read from storage when needed), and their updates.
  records: () => Promise<UnresolvedSend[]>;
  // Writes a record; false when it could not be written.
  keep: (record: UnresolvedSend) => Promise<boolean>;
  // Ends this very record, or puts this attempt's settled record in its place: neither touches
  // a record another attempt has taken over, nor brings back one that is gone.
  end: (record: UnresolvedSend) => Promise<void>;
  settle: (record: UnresolvedSend) => Promise<void>;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
  newKey: () => string;
}

interface CreatedHere {
  beneficiary: Beneficiary;
  currency: string;
  address: string;
}

export const [FIRST_CHECK_MS, SECOND_CHECK_MS] = OUTCOME_LOOK_PAUSES_MS;

const AMOUNT_CODES = new Set<string>([
  CODES.invalidAmount,
  CODES.nonDecimalAmount,
  CODES.nonPositiveAmount,
  CODES.insufficientBalance,
  CODES.withdrawalDisabled,
]);
const OTP_CODES = new Set<string>([CODES.invalidOtp, CODES.nonIntegerOtp]);
const DUPLICATE = CODES.duplicateAddress;

const sameCurrency = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

const submissionOf = (r: UnresolvedSend): SendSubmission => ({
  currency: r.currency,
  address: r.address,
  gross: r.gross,
  note: r.note,
  saved: r.beneficiary,
  newName: r.newName,
});

function findIn(latest: LatestAnswer, r: UnresolvedSend): Reconciliation {
  const { rows } = latest;
  const baseline = fromStoredBaseline(r.baseline);
  // A record without a baseline (kept by an older page) is settled only by a row that can be it
  // alone, placed in time on the backend's clock.
  const found = baseline
    ? findCreatedWithdrawal({ rows, baseline, currency: r.currency, address: r.address, gross: r.gross })
    : findAfterSend({ rows, at: backendTimeOf(r, latest.offsetMs ?? null).start, currency: r.currency, address: r.address, gross: r.gross });
  // Not among rows that may not reach back to the send is not absent.
  return found.kind === 'absent' && latest.complete !== true ? { kind: 'ambiguous' } : found;
}

export function createSendSubmitter(deps: SubmitterDeps) {
  const { t } = deps;
  // The look at the latest withdrawals taken when the review opened, perhaps still on its way.
  let look: { currency: string; baseline: Promise<WithdrawBaseline | null> } | null = null;
  let created: CreatedHere | null = null;

  const unknownFailure = (): SubmitAnswer => ({ ok: false, failure: { kind: 'unknown', message: t('withdraw.errors.unknownOutcome') } });
  const failedText = () => t('withdraw.errors.sendFailed');
  const heldText = () => t('withdraw.errors.sendHeld');
  const heldFailure = (): SubmitAnswer => ({ ok: false, failure: { kind: 'held', message: heldText() } });

  async function reconcileOnce(r: UnresolvedSend): Promise<Reconciliation | null> {
    const latest = await deps.fetchLatest(r.currency, [r]);
    return latest.ok ? findIn(latest, r) : null;
  }

  const reconciled = (r: UnresolvedSend, row: WithdrawRow, earlier: boolean): SendOutcome => ({
    kind: 'reconciled',
    row,
    createdAt: typeof row.created_at === 'string' ? row.created_at : null,
    beneficiary: r.beneficiary,
    createdHere: r.createdHere,
    submission: submissionOf(r),
    earlier,
  });

  const tell = (r: UnresolvedSend, outcome: EarlierSendNotice['outcome']) =>
    deps.tell({ key: r.key, uid: r.uid, currency: r.currency, address: r.address, gross: r.gross, at: r.at, outcome });

  // The withdrawals a new send is told apart by: the review's look (awaited when still on its way),
  // else a look now. Null when they can't be read.
  async function baselineFor(currency: string): Promise<WithdrawBaseline | null> {
    const taken = look && sameCurrency(look.currency, currency) ? await look.baseline : null;
    if (taken) return taken;
    const latest = await deps.fetchLatest(currency);
    return latest.ok ? takeBaseline(latest.rows) : null;
  }

  // The beneficiary made on this screen, only for the very currency and address it was made for.
  function createdFor(s: SendSubmission): CreatedHere | null {
    if (!created) return null;
    return sameCurrency(created.currency, s.currency) && sameAddress(created.address, s.address) ? created : null;
  }

  // Two looks at the latest withdrawals after an answer that proves nothing.
  async function recheck(r: UnresolvedSend): Promise<Combined> {
    await deps.sleep(FIRST_CHECK_MS);
    const first = await reconcileOnce(r);
    let second = first;
    if (first?.kind !== 'created') {
      await deps.sleep(SECOND_CHECK_MS);
      second = await reconcileOnce(r);
    }
    return combineReconciliations([first, second]);
  }

  const changed: SubmitAnswer = { ok: false, failure: { kind: 'changed' } };

  // Tells this submitter's attempts apart from each other and from those of earlier pages.
  let attempts = 0;
  const notSent: SubmitAnswer = { ok: false, failure: { kind: 'notSent' } };
  const notRecorded = (): SubmitAnswer => ({ ok: false, failure: { kind: 'close', message: t('withdraw.errors.notRecorded') } });

  async function run(s: SendSubmission, otp: string, holds: () => boolean): Promise<SubmitAnswer> {
    // The attempt belongs to the session it started in: after a lock, a sign-out or another user
    // it sends, creates and keeps nothing.
    const session = deps.session();
    const ours = () => isSameSession(session, deps.session());
    // A send nothing could find again after a reload does not go out.
    if (!session) return notRecorded();
    const { uid } = session;
    const open = (await deps.records()).filter((r) => sameCurrency(r.currency, s.currency));
    if (open.some((r) => r.sending)) return { ok: false, failure: { kind: 'busy' } };

    // Earlier sends of this currency whose outcome is unknown are looked for first. One found made
    // or failed ends and is told as itself; when it is this very send (same address and gross)
    // and was made, nothing new goes out. One on hold (failed, its funds not back) stays and holds
    // back this very send, as one that can't be told apart does.
    let again: UnresolvedSend | null = null;
    let latestRows: WithdrawRow[] | null = null;
    if (open.length) {
      const latest = await deps.fetchLatest(s.currency, open);
      if (latest.ok) latestRows = latest.rows;
      const absent: UnresolvedSend[] = [];
      const unclear: UnresolvedSend[] = [];
      const held: UnresolvedSend[] = [];
      for (const r of open) {
        const found: Reconciliation = latest.ok ? findIn(latest, r) : { kind: 'ambiguous' };
        if (found.kind === 'created' || found.kind === 'failed') {
          await deps.end(r);
          if (found.kind === 'created' && isSameSend(r, s)) return { ok: true, outcome: reconciled(r, found.row, true) };
          tell(r, found.kind);
        } else if (found.kind === 'absent') absent.push(r);
        else if (found.kind === 'held') held.push(r);
        else unclear.push(r);
      }
      if (held.some((r) => isSameSend(r, s))) return heldFailure();
      if (unclear.some((r) => isSameSend(r, s))) return unknownFailure();
      // The same send again goes out as that send: its key and its request, so the backend runs
      // it at most once.
      again = earlierSendFor(absent, s);
    }
    // The review said whether this completes an earlier send; anything else is not what it showed.
    if (s.completes !== undefined && (again?.key ?? null) !== s.completes) return { ok: false, failure: { kind: 'changed', earlier: true } };

    // A new send goes out only with the withdrawals it will be told apart by, should its answer
    // be lost: the freshest look, taken before it goes out.
    const baseline = again ? null : latestRows ? takeBaseline(latestRows) : await baselineFor(s.currency);
    if (!again && !baseline) return { ok: false, failure: { kind: 'close', message: t('withdraw.errors.noBaseline'), paused: true } };

    let beneficiary: Beneficiary | null = again?.beneficiary ?? s.saved;
    let createdHere = again?.createdHere ?? false;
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
      if (!ours()) return notSent;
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

    const note = again ? again.note : s.note.trim();
    const data: WithdrawData = { otp, beneficiary_id: beneficiary.id, currency: again?.currency ?? s.currency, amount: again?.gross ?? s.gross };
    if (note) data.note = note;
    // Checked at the very moment of sending: anything the review showed that changed stops it.
    if (!ours()) return notSent;
    if (!holds()) return changed;

    // Written before it goes out: whatever happens to this page from here, the send is known.
    const record: UnresolvedSend = {
      uid,
      key: again?.key ?? deps.newKey(),
      attempt: `${deps.now().toString(36)}-${++attempts}`,
      reuseKey: true,
      currency: s.currency,
      address: s.address,
      gross: s.gross,
      note,
      beneficiary,
      createdHere,
      newName: s.newName,
      baseline: again ? again.baseline : toStoredBaseline(baseline),
      at: again?.at ?? deps.now(),
      serverAt: again ? again.serverAt : deps.serverNow(),
      serverLastAt: deps.serverNow(),
      sending: true,
    };
    // The other earlier sends that are not there stay unresolved: another send is no evidence of
    // theirs, and the same one again later must still carry its key.
    if (!(await deps.keep(record))) return notRecorded();
    if (!ours()) {
      await deps.end(record);
      return notSent;
    }

    let settled: UnresolvedSend | 'ended' = { ...record, sending: false };
    try {
      const answer = await deps.withdraw(data, record.key);
      // Storage stays as it is: the send is unresolved for its user, who may have settled it since.
      if ('dropped' in answer) return { ok: false, failure: { kind: 'dropped' } };
      if (answer.ok) {
        if (isWithdrawalRecordOf(answer.value, s)) {
          // Booked, but on hold from the start: shown as booked, and kept so that the same send
          // is held back until its state is final (the backend answered: no key to reuse).
          settled = heldBack(withdrawalMeaning(rowStateOf(answer.value))) ? { ...settled, reuseKey: false } : 'ended';
          return { ok: true, outcome: { kind: 'sent', row: answer.value, beneficiary, createdHere, submission: { ...s, note } } };
        }
        // A success that is not this send's record proves nothing; the backend did answer, so a
        // new attempt gets a new key.
        settled = { ...settled, reuseKey: false };
        return await resolve(settled, OUTCOME_UNKNOWN, (next) => (settled = next));
      }

      const error = answer.error ?? UNEXPECTED_ERROR;
      if (isHoldError(error)) {
        settled = 'ended';
        const until = error.until ? new Date(error.until) : null;
        const gate: SendGate = { kind: 'hold', until: until && Number.isFinite(until.getTime()) ? until : null };
        const local = deps.now();
        const server = deps.serverNow();
        const hold = holdFromGate(gate, local, server === null ? null : server - local);
        if (hold) deps.onHold(hold);
        return { ok: false, failure: { kind: 'gate', gate } };
      }
      const code = typeof error === 'string' ? error : UNEXPECTED_ERROR;
      if (code === OUTCOME_UNKNOWN || code === CREATE_ERROR || isUncertainCode(code)) {
        // Only a lost answer leaves the key to the backend; an answered one gets a new key next time.
        if (code !== OUTCOME_UNKNOWN) settled = { ...settled, reuseKey: false };
        return await resolve(settled, code, (next) => (settled = next));
      }
      settled = 'ended';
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
      return { ok: false, failure: { kind: 'close', message: withdrawErrorText(code, t) } };
    } finally {
      // Nothing stays "on its way": the record ends, or stays as the answer left it.
      if (settled === 'ended') await deps.end(record);
      else await deps.settle(settled);
    }
  }

  // The outcome-unknown re-check: found, found failed, or left unresolved for the next attempt.
  async function resolve(r: UnresolvedSend, code: string, update: (next: UnresolvedSend | 'ended') => void): Promise<SubmitAnswer> {
    const combined = await recheck(r);
    if (combined.kind === 'created') {
      update('ended');
      return { ok: true, outcome: reconciled(r, combined.row, false) };
    }
    if (combined.kind === 'failed') {
      update('ended');
      return { ok: false, failure: { kind: 'close', message: failedText() } };
    }
    // Made and on hold: it stays unresolved, checked again before any new send.
    if (combined.kind === 'held') return heldFailure();
    // Not found yet is not proof that it never will be: it is checked again before any new send.
    if (combined.kind === 'absent') {
      const message = code === CREATE_ERROR ? withdrawErrorText(CODES.createError, t) : t('withdraw.errors.notCreated');
      return { ok: false, failure: { kind: 'close', message } };
    }
    return unknownFailure();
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

  // "Check again" on an unresolved send: it ends only when the withdrawals show it, or show it failed.
  async function check(r: UnresolvedSend): Promise<CheckAnswer> {
    if (running || r.sending) return { kind: 'busy' };
    running = true;
    try {
      const found = await reconcileOnce(r);
      if (found?.kind === 'created') {
        await deps.end(r);
        return { kind: 'created', outcome: reconciled(r, found.row, true) };
      }
      if (found?.kind === 'failed') {
        await deps.end(r);
        return { kind: 'failed', message: failedText() };
      }
      if (found?.kind === 'held') return { kind: 'held', message: heldText() };
      if (found?.kind === 'absent') return { kind: 'absent', message: t('desktop:send.unresolved.notYet') };
      return { kind: 'unknown', message: t('withdraw.errors.unknownOutcome') };
    } finally {
      running = false;
    }
  }

  // Records restored from storage as they were written before they went out (`interrupted`),
  // looked up once: one found made or failed ends and is told as itself (its answer may have been
  // shown before the page went away), so the same send again is the user's own new send, not
  // taken for that one.
  const restoredSeen = new Set<string>();
  async function settleRestored(records: readonly UnresolvedSend[]): Promise<void> {
    for (const r of records) {
      if (running || r.sending || restoredSeen.has(r.key)) continue;
      restoredSeen.add(r.key);
      running = true;
      try {
        const found = await reconcileOnce(r);
        if (found?.kind === 'created' || found?.kind === 'failed') {
          await deps.end(r);
          tell(r, found.kind);
        }
      } finally {
        running = false;
      }
    }
  }

  return {
    submit,
    check,
    settleRestored,
    isRunning: () => running,
    // Whether the look could be read: without it a new send can't go out.
    prepare(currency: string): Promise<boolean> {
      const baseline = deps.fetchLatest(currency).then(
        (latest) => (latest.ok ? takeBaseline(latest.rows) : null),
        () => null,
      );
      look = { currency, baseline };
      return baseline.then((taken) => taken !== null);
    },
  };
}

export type SendSubmitter = ReturnType<typeof createSendSubmitter>;
