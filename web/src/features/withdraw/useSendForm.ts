// The send form's state: what the user entered, what it comes to, the review it pinned and the
// one send it hands to the submitter.
import { useNavigate } from '@tanstack/react-router';
import { useCallback, useEffect, useRef, useState } from 'react';
import { shallowEqual, useStore } from 'react-redux';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { positiveOrZero } from '../../shared/format/decimalMath';
import { formatFiat, MASK, NBSP, NO_VALUE } from '../../shared/format/formatters';
import { amountInputText, readAmountInput } from '../../shared/format/amountInput';
import { pushRecentSend } from '../../data/preferences/preferencesSlice';
import { cleanBeneficiaryName, linkAmountFor } from '../../data/recipients';
import { priceOf, selectCurrencyMap, selectDisplayFx } from '../../data/wallet/amounts';
import { computeSendGross, netAmount, sendMinimum, usdValueOf, validateSendAmount, type AmountBasis, type AmountUnit } from './amounts';
import { useWithdrawLimits } from './limits';
import { reviewChange, reviewSnapshot, sendBlockReason, type ReviewSnapshot } from './review';
import { balanceOf } from './sendContext';
import { amountLineOf, canOpenReview, sendResultOf, shortcutAmount, showsTestNudge } from './sendRules';
import type { SendOutcome, SendSubmission } from './submitter';
import { earlierSendFor, loadUnresolvedSends, selectUnresolvedOf, type UnresolvedSend } from './unresolved';
import { useAmountText } from './useAmountText';
import { useSendRecipient } from './useSendRecipient';
import { dismissSendToasts, sendToast, useWithdrawSubmit } from './useWithdrawSubmit';

const FOCUS_DELAY_MS = 250;

export function useSendForm(contextId: string) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const byId = useAppSelector(selectCurrencyMap);
  const balancesUnknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const fx = useAppSelector(selectDisplayFx);
  const level = useAppSelector((s) => s.auth.user?.level);
  const amountText = useAmountText();

  const recipient = useSendRecipient(contextId);
  const {
    search,
    wallets,
    coin,
    eff,
    effId,
    ticker,
    precision,
    fee,
    label,
    raw,
    source,
    ack,
    note,
    networkBeneficiaries,
    check,
    verdict,
    savedBeneficiary,
    defaultName,
    nameInUse,
    trust,
  } = recipient;

  // Form state.
  // The amount field's text as typed; the page writes its own values in the language's form.
  const [entryText, setEntryText] = useState(() => amountInputText(search.amount, lang));
  const reading = readAmountInput(entryText, lang);
  const entry = reading.kind === 'ok' ? reading.value : '';
  const amountRefusal = reading.kind === 'refused' ? reading.reason : null;
  const putEntry = useCallback((value: string) => setEntryText(amountInputText(value, lang)), [lang]);
  const [unit, setUnit] = useState<AmountUnit>('coin');
  const [basis, setBasis] = useState<AmountBasis>(search.amount ? 'net' : 'gross');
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
  const amountRef = useRef<HTMLInputElement>(null);
  const submitter = useWithdrawSubmit(t);
  const store = useStore<{ auth: { isAuthenticated: boolean } }>();

  // Sends of this currency whose outcome is not known yet, also from before a reload.
  useEffect(() => {
    void dispatch(loadUnresolvedSends());
  }, [dispatch]);
  const unresolved = useAppSelector((s) => selectUnresolvedOf(s, effId), shallowEqual);

  // Balances and prices.
  const balancesKnown = wallets.length > 0 && !balancesUnknown;
  const { free, locked } = balanceOf(wallets, coin, effId);
  const usdPrice = priceOf(byId[effId] ?? byId[coin], byId);
  const unitFiat = usdPrice !== null && fx !== null ? usdPrice * fx : null;

  const gross = computeSendGross({ entry, unit, basis }, { fee, precision, unitFiat });
  const amountError = validateSendAmount({ gross, fee, min: eff.minWithdrawAmount, free, balanceKnown: balancesKnown, unit, entry, precision });
  const net = netAmount(gross, fee);
  const usdValue = usdValueOf(gross, usdPrice);
  const limits = useWithdrawLimits(level, usdValue);
  const needsApproval = limits.needsApproval === true;
  const minimum = sendMinimum(eff.minWithdrawAmount, precision);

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

  // Focus after a verdict.
  useEffect(() => {
    if (source === 'typed') return undefined;
    if (!(verdict.kind === 'saved' || (verdict.kind === 'new' && !verdict.unchecked))) return undefined;
    if (source === 'param') {
      if (balancesKnown) amountRef.current?.focus();
      return undefined;
    }
    const timer = setTimeout(() => amountRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
    // Runs for a new verdict, not for every balance tick.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [raw, source, verdict.kind]);

  // A link's amount fills an empty entry once per link, and replaces an amount that an earlier
  // link put there and the user left as it was; an amount the user entered stays.
  const linkAmount = linkAmountFor(check.meta, effId, precision).amount ?? null;
  const linkText = linkAmount === null ? null : (check.meta?.link ?? null);
  const linkFilled = useRef<{ link: string; amount: string } | null>(null);
  useEffect(() => {
    if (linkAmount === null || linkText === null || linkFilled.current?.link === linkText) return;
    if (entryText && entry !== linkFilled.current?.amount) return;
    linkFilled.current = { link: linkText, amount: linkAmount };
    putEntry(linkAmount);
    setUnit('coin');
    setBasis('net');
  }, [linkAmount, linkText, entryText, entry, putEntry]);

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
    else if (f.kind === 'pendingDefensive') sendToast('warning', f.message);
    else sendToast('error', f.message);
  };

  // "Check again" on an unresolved send: its result once the withdrawals show it.
  const checkAgain = async (record: UnresolvedSend) => {
    const answer = await submitter.check(record);
    if (!store.getState().auth.isAuthenticated) return;
    // What this check found replaces what was said about the send before.
    if (answer.kind !== 'busy') dismissSendToasts();
    if (answer.kind === 'created') finish(answer.outcome, null);
    else if (answer.kind === 'failed') sendToast('warning', answer.message);
    else if (answer.kind === 'absent') sendToast('info', answer.message);
    else if (answer.kind === 'unknown') submitter.notifyUnknown(answer.message, () => void navigate({ to: '/history' }));
  };

  // Amount shortcuts.
  const setCoinEntry = (value: string) => {
    setUnit('coin');
    setBasis('gross');
    putEntry(positiveOrZero(value));
  };
  const shortcut = (pct: number | null) => setCoinEntry(shortcutAmount(free, pct, precision));

  const showFiat = (value: string | null) => {
    if (value === null || unitFiat === null) return NO_VALUE;
    return formatFiat(Number(value) * unitFiat, code, { lang, approx: true });
  };
  const freeText = hidden ? `${MASK}${NBSP}${ticker}` : balancesKnown ? amountText(free, precision, ticker) : `${NO_VALUE}${NBSP}${ticker}`;
  const grossText = amountText(pinnedGross ?? gross, precision, ticker);

  const amountLine = amountLineOf(amountError, basis, gross, unitFiat !== null);

  const testNudge = showsTestNudge({ trust, minimum, gross, usdValue, balancesKnown, free });

  const hint = blockReason ? t(`desktop:send.block.${blockReason}`) : t('withdraw.review.irreversible');
  const holdOn = submitter.hold !== null;
  const exactLink = linkAmount !== null && entry === linkAmount && basis === 'net';
  // The link asks for an amount other than the one the user entered and kept.
  const linkOtherAmount = linkAmount !== null && entry !== '' && !exactLink ? linkAmount : null;

  return {
    ...recipient,
    t,
    lang,
    hidden,
    code,
    fx,
    amountText,
    entryText,
    setEntryText,
    amountRefusal,
    unit,
    setUnit,
    basis,
    setBasis,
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
    amountRef,
    submitter,
    unresolved,
    completing,
    checkAgain,
    balancesKnown,
    free,
    locked,
    unitFiat,
    gross,
    amountError,
    net,
    limits,
    needsApproval,
    minimum,
    ready,
    openReview,
    closeReview,
    submit,
    setCoinEntry,
    shortcut,
    showFiat,
    freeText,
    grossText,
    amountLine,
    testNudge,
    hint,
    holdOn,
    exactLink,
    linkOtherAmount,
  };
}

export type SendFormState = ReturnType<typeof useSendForm>;
