// The send form's review and its one send: what the dialog pinned when it opened, the look at the
// latest withdrawals, the code, and the submit with every outcome it can end in.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useRef, useState } from 'react';
import { shallowEqual, useStore } from 'react-redux';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { pushRecentSend } from '../../data/preferences/preferencesSlice';
import { cleanBeneficiaryName } from '../../data/recipients';
import { reviewChange, reviewSnapshot, sendBlockReason, type ReviewSnapshot } from './review';
import { canOpenReview, sendResultOf } from './sendRules';
import type { SendOutcome, SendSubmission } from './submitter';
import { earlierSendFor, loadUnresolvedSends, selectUnresolvedOf, type UnresolvedSend } from './unresolved';
import { useAmountText } from './useAmountText';
import type { SendAmount } from './useSendAmount';
import type { SendRecipient } from './useSendRecipient';
import { dismissSendToasts, sendToast, useWithdrawSubmit } from './useWithdrawSubmit';

export function useSendReview(recipient: SendRecipient, amount: SendAmount) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const amountText = useAmountText();
  const { coin, eff, effId, ticker, precision, fee, label, ack, note, networkBeneficiaries, check, savedBeneficiary, defaultName, nameInUse } = recipient;
  const { entry, amountRefusal, amountRef, balancesKnown, gross, amountError, needsApproval } = amount;

  const [pinned, setPinned] = useState<ReviewSnapshot | null>(null);
  const pinnedGross = pinned?.gross ?? null;
  const [reviewOpen, setReviewOpen] = useState(false);
  const [otp, setOtp] = useState('');
  const [dialogError, setDialogError] = useState<string | null>(null);
  // The review's look at the latest withdrawals: a new send can't go out while they can't be read.
  // `sendPaused`: a send found them unreadable after the code (nothing was sent).
  const [look, setLook] = useState<'reading' | 'read' | 'failed'>('reading');
  const [sendPaused, setSendPaused] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const lookTurn = useRef(0);
  const [otpGate, setOtpGate] = useState(false);
  const submitter = useWithdrawSubmit(t);
  const store = useStore<{ auth: { isAuthenticated: boolean } }>();

  // Sends of this currency whose outcome is not known yet, also from before a reload; those from
  // before it are looked up once.
  const { settleRestored } = submitter;
  useEffect(() => {
    void dispatch(loadUnresolvedSends()).then(() => settleRestored(effId));
  }, [dispatch, settleRestored, effId]);
  const unresolved = useAppSelector((s) => selectUnresolvedOf(s, effId), shallowEqual);

  const blockReason = sendBlockReason({
    withdrawalEnabled: eff.withdrawalEnabled,
    check,
    ack,
    balancesKnown,
    entry,
    entryRefused: amountRefusal !== null,
    gross,
    amountError,
  });
  const ready = blockReason === null;

  // Review dialog. What it shows is pinned when it opens; the latest render's view is kept in a
  // ref so that the send itself can compare the two at the moment it goes out.
  const current = { snapshot: reviewSnapshot(check, gross, fee, networkBeneficiaries), blockReason };
  const latest = useRef(current);
  latest.current = current;
  const openReview = () => {
    if (!canOpenReview(ready, submitter.hold, Date.now())) return;
    dismissSendToasts();
    setDialogError(null);
    setOtp('');
    setPinned(current.snapshot);
    setReviewOpen(true);
    takeLook(false);
  };
  // Only the latest look counts: one from a review closed meanwhile says nothing of this one. A
  // retry keeps the pause on show until its look is read.
  const takeLook = (retry: boolean) => {
    const turn = ++lookTurn.current;
    if (retry) setRetrying(true);
    else setLook('reading');
    void submitter.prepare(effId).then((read) => {
      if (turn !== lookTurn.current) return;
      setRetrying(false);
      setLook(read ? 'read' : 'failed');
      if (read) setSendPaused(false);
    });
  };
  const paused = sendPaused ? ('after' as const) : look === 'failed' ? ('before' as const) : null;
  const closeReview = () => {
    if (submitter.busy) return;
    setReviewOpen(false);
    setPinned(null);
    setSendPaused(false);
  };
  // A change while the dialog is open closes it, and a new warning asks for its acknowledgement.
  const reviewGone = (change: 'amount' | 'recipient') => {
    setReviewOpen(false);
    setPinned(null);
    sendToast('warning', t(change === 'amount' ? 'withdraw.errors.balanceChanged' : 'withdraw.errors.recipientChanged'));
  };
  // The earlier send whose answer never came that the open review completes: it goes out as that send.
  const completing = pinned ? earlierSendFor(unresolved, { currency: effId, address: check.text, gross: pinned.gross }) : null;
  const reviewHolds = () => pinned !== null && reviewChange(pinned, latest.current.snapshot, latest.current.blockReason) === null;
  useEffect(() => {
    if (!reviewOpen || submitter.busy || pinned === null) return;
    const change = reviewChange(pinned, current.snapshot, blockReason);
    if (change) reviewGone(change);
    // Runs for what the dialog pinned and what the form now shows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reviewOpen, submitter.busy, pinned, current.snapshot.gross, current.snapshot.fee, current.snapshot.recipient, blockReason]);

  // `reviewFee`: the fee the review showed, or null when the send was not reviewed here.
  const finish = (outcome: SendOutcome, reviewFee: string | null) => {
    const result = sendResultOf(outcome, { gross: pinnedGross ?? gross, fee: reviewFee, needsApproval }, new Date().toISOString());
    dispatch(pushRecentSend(coin));
    dismissSendToasts();
    setReviewOpen(false);
    setPinned(null);
    void navigate({
      to: '/send/result',
      replace: true,
      search: {
        amount: amountText(result.net, precision, ticker),
        gross: amountText(result.gross, precision, ticker),
        fee: amountText(result.fee, precision, ticker),
        reviewed: result.reviewedNet === null ? '' : amountText(result.reviewedNet, precision, ticker),
        network: label,
        address: result.address,
        name: result.name,
        note: result.note,
        saved: result.saved ? '1' : '',
        id: result.id,
        currency: result.currency,
        createdAt: result.createdAt,
        status: result.status,
        earlier: outcome.kind === 'reconciled' && outcome.earlier ? '1' : '',
      },
    });
  };

  const submit = async (code: string) => {
    if (pinned === null || submitter.running()) return;
    const change = reviewChange(pinned, latest.current.snapshot, latest.current.blockReason);
    if (change) {
      reviewGone(change);
      return;
    }
    const submission: SendSubmission = {
      currency: effId,
      address: check.text,
      gross: pinned.gross,
      note,
      saved: savedBeneficiary,
      newName: cleanBeneficiaryName(nameInUse) || defaultName,
      completes: completing?.key ?? null,
    };
    const answer = await submitter.submit(submission, code, reviewHolds);
    // Signed out or locked meanwhile: the send stays unresolved in the store, nothing is shown.
    if (!store.getState().auth.isAuthenticated) return;
    if (answer.ok) {
      finish(answer.outcome, pinned.fee);
      return;
    }
    const f = answer.failure;
    if (f.kind === 'dropped' || f.kind === 'notSent') return;
    if (f.kind === 'busy') {
      // Another screen's send of this currency is still on its way.
      if (unresolved.some((r) => r.sending)) setReviewOpen(false);
      return;
    }
    if (f.kind === 'changed' && f.earlier) {
      setReviewOpen(false);
      setPinned(null);
      sendToast('warning', t('withdraw.errors.earlierChanged'));
      return;
    }
    if (f.kind === 'changed') {
      const now = reviewChange(pinned, latest.current.snapshot, latest.current.blockReason);
      reviewGone(now ?? 'recipient');
      return;
    }
    if (f.kind === 'close' && f.paused) {
      // Said where the code was typed, until a look reads them again: not a toast that fades.
      lookTurn.current += 1;
      setRetrying(false);
      setLook('failed');
      setSendPaused(true);
      setOtp('');
      return;
    }
    if (f.kind === 'otp' || f.kind === 'rate') {
      setDialogError(f.message);
      setOtp('');
      return;
    }
    setReviewOpen(false);
    if (f.kind === 'gate') {
      if (f.gate.kind === 'otpRequired') {
        setOtpGate(true);
        sendToast('error', t('withdraw.errors.otpRequired'));
      }
      return;
    }
    if (f.kind === 'amount') {
      setPinned(null);
      sendToast('error', f.message);
      amountRef.current?.focus();
      return;
    }
    setPinned(null);
    if (f.kind === 'unknown') submitter.notifyUnknown(f.message, () => void navigate({ to: '/history' }));
    else if (f.kind === 'pendingDefensive' || f.kind === 'held') sendToast('warning', f.message);
    else sendToast('error', f.message);
  };

  // "Check again" on an unresolved send: its result once the withdrawals show it.
  const checkAgain = async (record: UnresolvedSend) => {
    const answer = await submitter.check(record);
    if (!store.getState().auth.isAuthenticated) return;
    // What this check found replaces what was said about the send before.
    if (answer.kind !== 'busy') dismissSendToasts();
    if (answer.kind === 'created') finish(answer.outcome, null);
    else if (answer.kind === 'failed' || answer.kind === 'held') sendToast('warning', answer.message);
    else if (answer.kind === 'absent') sendToast('info', answer.message);
    else if (answer.kind === 'unknown') submitter.notifyUnknown(answer.message, () => void navigate({ to: '/history' }));
  };

  const grossText = amountText(pinnedGross ?? gross, precision, ticker);

  const hint = blockReason ? t(`desktop:send.block.${blockReason}`) : t('withdraw.review.irreversible');
  const holdOn = submitter.hold !== null;

  return {
    pinned,
    pinnedGross,
    reviewOpen,
    paused,
    retrying,
    retryLook: () => takeLook(true),
    otp,
    setOtp,
    dialogError,
    otpGate,
    submitter,
    unresolved,
    completing,
    checkAgain,
    ready,
    openReview,
    closeReview,
    submit,
    grossText,
    hint,
    holdOn,
  };
}

export type SendReview = ReturnType<typeof useSendReview>;
