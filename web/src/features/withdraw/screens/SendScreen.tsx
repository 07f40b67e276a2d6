import { useEffect, useMemo, type ReactNode } from 'react';
import { useNavigate, useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { shallowEqual } from 'react-redux';
import { formatDate } from '../../../shared/format/formatters';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { Note } from '../../../shared/ui/Note';
import { netAmount } from '../amounts';
import { resolveSendContext, resolveSendId } from '../sendContext';
import { useAmountText } from '../useAmountText';
import { useSendForm } from '../useSendForm';
import { fetchUserProfile } from '../../../data/profile/profileSlice';
import { selectTwoFactorOn } from '../../../data/profile/selectors';
import type { CurrencyRecord } from '../../../data/wallet/records';
import { RecipientSection } from './RecipientSection';
import { ReviewDialog } from './ReviewDialog';
import { CoinPicker } from './SendCoinPicker';
import { SendAmountCard } from './SendAmountCard';
import { SendDetailsCard } from './SendDetailsCard';
import { SendFromCard } from './SendFromCard';
import { EarlierSendNote, HoldBanner, LimitsCard, TwoFactorGate, UnresolvedSendNote } from './SendParts';
import { selectEarlierOf } from '../unresolved';
import { lockedSendCount, lockedSendsOf, reservationShown } from '../sendRules';
import { withdrawActions } from '../withdrawSlice';
import { SendSummary } from './SendSummary';
import '../send.css';

export function SendScreen() {
  const { t } = useTranslation();
  const { id = '' } = useParams({ strict: false }) as { id?: string };
  const currencies = useAppSelector((s) => s.currency.currencies) as unknown as CurrencyRecord[];
  const twoFactor = useAppSelector(selectTwoFactorOn);
  const profileStatus = useAppSelector((s) => s.profile.status);
  const dispatch = useAppDispatch();
  // A session taken back after a restart does not say whether two-factor is on; the profile does.
  useEffect(() => {
    if (twoFactor === null && profileStatus === 'idle') void dispatch(fetchUserProfile());
  }, [twoFactor, profileStatus, dispatch]);
  const context = useMemo(() => (id ? resolveSendContext(id, currencies) : null), [id, currencies]);
  if (!context) return <CoinPicker />;
  const ticker = context.parent.id.toUpperCase();
  // Until it is known, neither the form nor the gate: the form goes only to an account with two-factor
  // on (or whose profile could not be read, where the backend decides).
  if (twoFactor === null && (profileStatus === 'idle' || profileStatus === 'loading')) {
    return (
      <SendInstead ticker={ticker} busy>
        <span className="ui-skeleton sd-skeleton" />
      </SendInstead>
    );
  }
  if (twoFactor === false) {
    return (
      <SendInstead ticker={ticker}>
        <TwoFactorGate />
      </SendInstead>
    );
  }
  if (context.effective.type === 'fiat') {
    return (
      <SendInstead ticker={ticker}>
        <Note tone="danger">{t('withdraw.notSupported')}</Note>
      </SendInstead>
    );
  }
  return <SendForm key={context.effective.id} contextId={id} />;
}

// The screen's title over what stands in for the form: the look at two-factor, its gate, or a coin
// that cannot be sent from here.
function SendInstead({ ticker, busy = false, children }: { ticker: string; busy?: boolean; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="ui-page sd-page" aria-busy={busy || undefined}>
      <header className="ui-head">
        <h1 className="ui-head__title">{t('withdraw.screenTitle', { ticker })}</h1>
      </header>
      {children}
    </div>
  );
}

function SendForm({ contextId }: { contextId: string }) {
  const { t, i18n } = useTranslation();
  const amountText = useAmountText();
  const { recipient, amount, review } = useSendForm(contextId);
  const navigate = useNavigate();
  const dispatch = useAppDispatch();
  const earlierFound = useAppSelector((s) => selectEarlierOf(s, recipient.effId), shallowEqual);
  const lockedSends = useMemo(
    () => lockedSendsOf(recipient.history.feedState === 'ok' ? recipient.history.rows : null, recipient.effId),
    [recipient.history.feedState, recipient.history.rows, recipient.effId],
  );
  const {
    ticker,
    note,
    raw,
    check,
    message,
    label,
    eff,
    acked,
    ackKey,
    history,
    active,
    addressRef,
    changeRecipient,
    paste,
    setAck,
    goTo,
    currencies,
    wallets,
    fee,
    precision,
    savedBeneficiary,
  } = recipient;
  const { limits, fx, code, gross, basis, needsApproval } = amount;
  const {
    holdOn,
    submitter,
    unresolved,
    completing,
    checkAgain,
    otpGate,
    reviewOpen,
    grossText,
    pinnedGross,
    pinned,
    otp,
    dialogError,
    setOtp,
    submit,
    closeReview,
  } = review;
  return (
    <div className="ui-page sd-page" data-e2e="send-screen">
      <header className="ui-head">
        <div>
          <h1 className="ui-head__title">{t('withdraw.screenTitle', { ticker })}</h1>
          <p className="ui-muted">{t('desktop:send.subtitle')}</p>
        </div>
      </header>
      {holdOn && submitter.hold && <HoldBanner hold={submitter.hold} onEnded={submitter.clearHold} />}
      {earlierFound.map((notice) => (
        <EarlierSendNote
          key={notice.key}
          notice={notice}
          amountText={amountText(notice.gross, precision, ticker)}
          onDismiss={() => dispatch(withdrawActions.earlierDismissed(notice.key))}
          onHistory={() => void navigate({ to: '/history' })}
        />
      ))}
      {unresolved.map((record) => (
        <UnresolvedSendNote
          key={record.key}
          record={record}
          amountText={amountText(record.gross, precision, ticker)}
          busy={submitter.busy || review.checking}
          reserved={amount.balancesKnown && reservationShown(amount.locked, record.gross, lockedSends)}
          failedAt={review.checkFailedAt[record.key] ?? null}
          held={review.heldKeys[record.key] === true}
          onCheck={() => void checkAgain(record)}
          onHistory={() => void navigate({ to: '/history' })}
        />
      ))}
      {review.notice && (
        <Note tone={review.notice.tone} reveal>
          <span data-e2e="send-outcome" data-tone={review.notice.tone}>
            {review.notice.text}
          </span>
        </Note>
      )}
      {otpGate && <TwoFactorGate />}
      <div className="sd-grid">
        <div className="sd-main">
          <SendFromCard recipient={recipient} amount={amount} lockedSends={lockedSendCount(amount.locked, lockedSends)} />

          <RecipientSection
            raw={raw}
            check={check}
            message={message}
            ticker={ticker}
            networkLabel={label}
            closed={!eff.withdrawalEnabled}
            acked={acked}
            needsAck={ackKey !== null}
            recents={history.feedState === 'error' ? null : history.recents}
            active={active}
            inputRef={addressRef}
            onChange={changeRecipient}
            onPaste={() => void paste()}
            onAck={() => setAck(ackKey)}
            onSwitchNetwork={(target) => goTo(target, { address: check.text })}
            onOtherCoin={(asset) => {
              const target = currencies.find((c) => c.id.toLowerCase() === asset);
              goTo(target ? resolveSendId(target, wallets) : asset, { address: raw });
            }}
          />

          <SendAmountCard recipient={recipient} amount={amount} onReview={review.openReview} />

          {check.valid && <SendDetailsCard recipient={recipient} />}
        </div>

        <aside className="sd-side">
          <SendSummary recipient={recipient} amount={amount} review={review} />
          <LimitsCard limits={limits} fx={fx} code={code} />
        </aside>
      </div>

      <ReviewDialog
        open={reviewOpen}
        busy={submitter.busy}
        grossText={grossText}
        netText={amountText(netAmount(pinnedGross ?? gross, pinned?.fee ?? fee), precision, ticker)}
        exact={basis === 'net'}
        recipientName={savedBeneficiary ? String(savedBeneficiary.name ?? '') : t('withdraw.recipient.new')}
        address={check.text}
        networkLabel={label}
        needsApproval={needsApproval}
        earlier={
          completing && {
            amountText: amountText(completing.gross, precision, ticker),
            time: formatDate(completing.at, 'dayTime', i18n.language),
            note: completing.note,
            typed: note.trim(),
          }
        }
        paused={review.paused}
        retrying={review.retrying}
        retryFailedAt={review.retryFailedAt}
        onRetry={review.retryLook}
        code={otp}
        error={dialogError}
        onCode={setOtp}
        onSubmit={(c) => void submit(c)}
        onClose={closeReview}
      />
    </div>
  );
}
