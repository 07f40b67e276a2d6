import { Link, useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SendSearch } from '../../../app/searchParams';
import { useAppDispatch, useAppSelector } from '../../../app/store/hooks';
import { getBridge, hasBridge } from '../../../bridge/registry';
import { floorTo, gtDecimal, percentOf, subDecimal, positiveOrZero } from '../../../common/format/decimalMath';
import { formatAmount, formatFiat, MASK, NO_VALUE } from '../../../common/format/formatters';
import { AddressChunks } from '../../../common/ui/AddressChunks';
import { AddressFingerprint } from '../../../common/ui/AddressFingerprint';
import { Button } from '../../../common/ui/Button';
import { CoinIcon } from '../../../common/ui/CoinIcon';
import { Field } from '../../../common/ui/Field';
import { Note } from '../../../common/ui/Note';
import { SegmentedControl } from '../../../common/ui/SegmentedControl';
import { cx } from '../../../common/ui/cx';
import { toast } from '../../../common/ui/toast';
import { fetchBeneficiaries, selectBeneficiaries, selectBeneficiariesError, selectBeneficiariesLoading, sendableCoins } from '../../beneficiaries';
import { pushRecentSend } from '../../preferences/preferencesSlice';
import {
  acknowledgementKey,
  cleanBeneficiaryName,
  defaultBeneficiaryName,
  linkAmountFor,
  parentOf,
  recipientVerdict,
  useRecipientHistory,
  type LoadState,
  type NetworkOption,
  type RecipientSource,
} from '../../recipients';
import { priceOf, selectCurrencyMap, selectDisplayFx } from '../../wallet/amounts';
import { depositAddressOf, networkLabel } from '../../wallet/networks';
import { selectTwoFactorOn } from '../../wallet/twoFactor';
import type { CurrencyRecord } from '../../wallet/records';
import { computeSendGross, netAmount, sendMinimum, usdValueOf, validateSendAmount, type AmountBasis, type AmountUnit } from '../amounts';
import { holdActive } from '../hold';
import { useWithdrawLimits } from '../limits';
import { balanceOf, resolveSendContext, resolveSendId } from '../sendContext';
import type { SendOutcome, SendSubmission } from '../submitter';
import { useWithdrawSubmit } from '../useWithdrawSubmit';
import { reviewChange, reviewSnapshot, sendBlockReason, type ReviewSnapshot } from '../review';
import { RecipientSection, verdictMessage } from './RecipientSection';
import { ReviewDialog } from './ReviewDialog';
import { HoldBanner, LimitsCard, TwoFactorGate, localDate } from './SendParts';
import '../send.css';

const TEST_NUDGE_USD = 500;
const FOCUS_DELAY_MS = 250;
const NETWORK_STATES = new Set(['processing', 'confirming', 'succeed', 'collected', 'confirmed']);
const NOTE_MAX = 256;

export function SendScreen() {
  const { t } = useTranslation();
  const { id = '' } = useParams({ strict: false }) as { id?: string };
  const currencies = useAppSelector((s) => s.currency.currencies) as unknown as CurrencyRecord[];
  const twoFactor = useAppSelector(selectTwoFactorOn);
  const context = useMemo(() => (id ? resolveSendContext(id, currencies) : null), [id, currencies]);
  if (!context) return <CoinPicker />;
  const ticker = context.parent.id.toUpperCase();
  if (twoFactor === false) {
    return (
      <div className="wl-page sd-page">
        <header className="wl-head">
          <h1 className="wl-head__title">{t('withdraw.screenTitle', { ticker })}</h1>
        </header>
        <TwoFactorGate />
      </div>
    );
  }
  if (context.effective.type === 'fiat') {
    return (
      <div className="wl-page sd-page">
        <header className="wl-head">
          <h1 className="wl-head__title">{t('withdraw.screenTitle', { ticker })}</h1>
        </header>
        <Note tone="danger">{t('withdraw.notSupported')}</Note>
      </div>
    );
  }
  return <SendForm key={context.effective.id} contextId={id} />;
}

function useAmountText() {
  const { i18n } = useTranslation();
  return (value: string, precision: number, code?: string) => formatAmount(value, precision, { lang: i18n.language, trimZeros: true, code });
}

function CoinPicker() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const currencies = useAppSelector((s) => s.currency.currencies) as unknown as CurrencyRecord[];
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const balancesUnknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const amount = useAmountText();
  const coins = useMemo(() => sendableCoins(currencies), [currencies]);
  const known = wallets.length > 0 && !balancesUnknown;

  if (currencies.length > 0 && coins.length === 0) {
    return (
      <div className="wl-page sd-page">
        <header className="wl-head">
          <h1 className="wl-head__title">{t('withdraw.title')}</h1>
        </header>
        <section className="ui-card wl-card sd-empty">
          <p className="sd-empty__title">{t('withdraw.pick.empty')}</p>
          <p className="wl-muted">{t('withdraw.pick.emptyBody')}</p>
          <Link to="/receive" className="wl-link">
            {t('withdraw.pick.deposit')}
          </Link>
        </section>
      </div>
    );
  }
  return (
    <div className="wl-page sd-page" data-e2e="send-picker">
      <header className="wl-head">
        <div>
          <h1 className="wl-head__title">{t('withdraw.title')}</h1>
          <p className="wl-muted">{t('withdraw.pick.subtitle')}</p>
        </div>
      </header>
      {!known && wallets.length === 0 && <Note tone="warn">{t('withdraw.pick.unknown')}</Note>}
      <div className="sd-chips sd-chips--picker">
        {coins.map((c) => {
          const target = resolveSendId(c, wallets);
          const ctx = resolveSendContext(target, currencies);
          const bal = balanceOf(wallets, c.id.toLowerCase(), target);
          const text = hidden ? MASK : known ? amount(bal.free, ctx?.effective.precision ?? 8) : NO_VALUE;
          return (
            <button
              key={c.id}
              type="button"
              className="sd-coin"
              onClick={() => void navigate({ to: '/send/$id', params: { id: target } })}
              data-e2e={`send-coin-${c.id.toLowerCase()}`}
            >
              <CoinIcon code={c.id} iconUrl={c.icon_url} size="sm" />
              <span className="sd-coin__code">{c.id.toUpperCase()}</span>
              <span className="wl-muted wl-small ui-tabular">{text}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function SendForm({ contextId }: { contextId: string }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const search = useSearch({ strict: false }) as SendSearch;
  const currencies = useAppSelector((s) => s.currency.currencies) as unknown as CurrencyRecord[];
  const byId = useAppSelector(selectCurrencyMap);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const balancesUnknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const fx = useAppSelector(selectDisplayFx);
  const level = useAppSelector((s) => s.auth.user?.level);
  const allBeneficiaries = useAppSelector(selectBeneficiaries);
  const bookLoading = useAppSelector(selectBeneficiariesLoading);
  const bookError = useAppSelector(selectBeneficiariesError);
  const amountText = useAmountText();

  const context = useMemo(() => resolveSendContext(contextId, currencies), [contextId, currencies])!;
  const coin = context.parent.id.toLowerCase();
  const eff = context.effective;
  const effId = eff.id;
  const ticker = coin.toUpperCase();
  const precision = eff.precision;
  const fee = eff.withdrawFee;
  const label = context.networkName ? networkLabel(context.networkName, context.networkLongName) : context.parent.name || ticker;
  const coins = useMemo(() => sendableCoins(currencies), [currencies]);

  // Form state.
  const [raw, setRaw] = useState(search.address ?? '');
  const [source, setSource] = useState<RecipientSource>(search.address ? 'param' : 'typed');
  // The warning the user chose to continue past (its acknowledgement key).
  const [ack, setAck] = useState<string | null>(null);
  const [entry, setEntry] = useState(search.amount ?? '');
  const [unit, setUnit] = useState<AmountUnit>('coin');
  const [basis, setBasis] = useState<AmountBasis>(search.amount ? 'net' : 'gross');
  const [pinned, setPinned] = useState<ReviewSnapshot | null>(null);
  const pinnedGross = pinned?.gross ?? null;
  const [name, setName] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const [note, setNote] = useState('');
  const [reviewOpen, setReviewOpen] = useState(false);
  const [otp, setOtp] = useState('');
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [otpGate, setOtpGate] = useState(false);
  const addressRef = useRef<HTMLInputElement>(null);
  const amountRef = useRef<HTMLInputElement>(null);
  const submitter = useWithdrawSubmit(t);

  // Route correction once per mount: a coin without balance opens its funded network.
  const corrected = useRef(false);
  useEffect(() => {
    if (corrected.current || contextId.includes('.') || search.address || wallets.length === 0) return;
    if (context.availableNetworks.length <= 1) return;
    corrected.current = true;
    const target = resolveSendId(context.parent, wallets);
    if (target !== contextId.toLowerCase()) {
      void navigate({ to: '/send/$id', params: { id: target }, search: { amount: search.amount }, replace: true });
    }
  }, [contextId, context, search.address, search.amount, wallets, navigate]);

  // The coin's entries, and the network's own where the backend files them under the network id.
  useEffect(() => {
    void dispatch(fetchBeneficiaries({ currency: coin }));
    if (effId !== coin) void dispatch(fetchBeneficiaries({ currency: effId }));
  }, [dispatch, coin, effId]);

  const coinBeneficiaries = useMemo(
    () => allBeneficiaries.filter((b) => parentOf(String(b.currency)) === coin && b.state !== 'archived'),
    [allBeneficiaries, coin],
  );
  // Only entries of this very currency can receive this send.
  const networkBeneficiaries = useMemo(() => coinBeneficiaries.filter((b) => String(b.currency).toLowerCase() === effId), [coinBeneficiaries, effId]);
  const active = useMemo(() => networkBeneficiaries.filter((b) => b.state === 'active'), [networkBeneficiaries]);
  const bookState: LoadState = bookError ? 'error' : bookLoading && allBeneficiaries.length === 0 ? 'loading' : 'ok';

  const ownAddresses = useMemo(() => {
    const ids = [coin, ...context.availableNetworks.map((n) => n.effectiveId)];
    return [...new Set(ids)].map((cid) => depositAddressOf(wallets, coin, cid)?.address).filter((a): a is string => !!a);
  }, [wallets, coin, context.availableNetworks]);
  const history = useRecipientHistory(coin, effId, active, ownAddresses[0] ?? null);

  const networks: NetworkOption[] = useMemo(
    () =>
      context.availableNetworks.map((n) => ({
        effectiveId: n.effectiveId,
        name: n.name,
        label: networkLabel(n.name, n.longName),
        withdrawalEnabled: n.withdrawalEnabled,
      })),
    [context.availableNetworks],
  );
  const check = useMemo(
    () =>
      recipientVerdict({
        raw,
        source,
        coin,
        effId,
        networkName: context.networkName,
        networks,
        beneficiaries: networkBeneficiaries,
        recents: history.recents,
        ownAddresses,
        bookState,
        feedState: history.feedState,
      }),
    [raw, source, coin, effId, context.networkName, networks, networkBeneficiaries, history.recents, ownAddresses, bookState, history.feedState],
  );
  const verdict = check.verdict;
  const message = verdictMessage(check, t, ticker, label);
  const savedBeneficiary = verdict.kind === 'saved' ? verdict.beneficiary : null;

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

  const ackKey = acknowledgementKey(check);
  const acked = ackKey !== null && ack === ackKey;
  const blockReason = sendBlockReason({ withdrawalEnabled: eff.withdrawalEnabled, check, ack, balancesKnown, entry, gross, amountError });
  const ready = blockReason === null;

  // Recipient changes.
  const changeRecipient = useCallback((next: string, src: RecipientSource) => {
    setRaw(next);
    setSource(src);
    setAck(null);
  }, []);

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

  useEffect(() => {
    if (!raw) addressRef.current?.focus();
    // On entering a network only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [effId]);

  // A link's amount fills an empty entry once.
  const linkAmount = linkAmountFor(check.meta, effId, precision).amount ?? null;
  const linkUsed = useRef(false);
  useEffect(() => {
    if (!linkAmount || linkUsed.current || entry) return;
    linkUsed.current = true;
    setEntry(linkAmount);
    setUnit('coin');
    setBasis('net');
  }, [linkAmount, entry]);

  // Default name for a new address.
  const linkLabel = check.meta?.label?.trim() ?? '';
  const defaultName = useMemo(() => {
    if (linkLabel && bookState === 'ok' && !allBeneficiaries.some((b) => String(b.name ?? '').trim().toLocaleLowerCase() === linkLabel.toLocaleLowerCase())) {
      return linkLabel;
    }
    return defaultBeneficiaryName(context.parent.name || ticker, allBeneficiaries, t('withdraw.review.defaultName', { coin: context.parent.name || ticker }));
  }, [linkLabel, bookState, allBeneficiaries, context.parent.name, ticker, t]);
  const nameInUse = nameTouched ? name : defaultName;

  // Review dialog. What it shows is pinned when it opens; the latest render's view is kept in a
  // ref so that the send itself can compare the two at the moment it goes out.
  const current = { snapshot: reviewSnapshot(check, gross, fee), blockReason };
  const latest = useRef(current);
  latest.current = current;
  const openReview = () => {
    if (!ready || submitter.hold && holdActive(submitter.hold, Date.now())) return;
    setDialogError(null);
    setOtp('');
    setPinned(current.snapshot);
    setReviewOpen(true);
    submitter.prepare(effId);
  };
  const closeReview = () => {
    if (submitter.busy) return;
    setReviewOpen(false);
    setPinned(null);
  };
  // A change while the dialog is open closes it, and a new warning asks for its acknowledgement.
  const reviewGone = (change: 'amount' | 'recipient') => {
    setReviewOpen(false);
    setPinned(null);
    toast.warning(t(change === 'amount' ? 'withdraw.errors.balanceChanged' : 'withdraw.errors.recipientChanged'));
  };
  const reviewHolds = () => pinned !== null && reviewChange(pinned, latest.current.snapshot, latest.current.blockReason) === null;
  useEffect(() => {
    if (!reviewOpen || submitter.busy || pinned === null) return;
    const change = reviewChange(pinned, current.snapshot, blockReason);
    if (change) reviewGone(change);
    // Runs for what the dialog pinned and what the form now shows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reviewOpen, submitter.busy, pinned, current.snapshot.gross, current.snapshot.fee, current.snapshot.recipient, blockReason]);

  const finish = (outcome: SendOutcome) => {
    const s = outcome.submission;
    const beneficiary = outcome.beneficiary;
    const row = outcome.row;
    const state = String(row?.state ?? '').toLowerCase();
    // The approval estimate holds for the amount on the form; a reconciled send may differ from it.
    const approval = outcome.kind === 'sent' || s.gross === gross ? needsApproval : false;
    const status = NETWORK_STATES.has(state) ? 'network' : state === 'accepted' || approval ? 'approval' : 'network';
    const createdAt =
      outcome.kind === 'sent'
        ? typeof row?.created_at === 'string' && row.created_at
          ? row.created_at
          : new Date().toISOString()
        : (outcome.createdAt ?? new Date().toISOString());
    const sNet = netAmount(s.gross, fee);
    dispatch(pushRecentSend(coin));
    setReviewOpen(false);
    void navigate({
      to: '/send/result',
      replace: true,
      search: {
        amount: `${amountText(sNet, precision)} ${ticker}`,
        gross: `${amountText(s.gross, precision)} ${ticker}`,
        network: label,
        address: s.address,
        name: (beneficiary && typeof beneficiary.name === 'string' && beneficiary.name) || s.newName,
        note: s.note.trim(),
        saved: outcome.createdHere ? '1' : '',
        id: row && (typeof row.id === 'number' || typeof row.id === 'string') ? String(row.id) : '',
        currency: s.currency,
        createdAt,
        status,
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
    };
    const answer = await submitter.submit(submission, code, reviewHolds);
    if (answer.ok) {
      finish(answer.outcome);
      return;
    }
    const f = answer.failure;
    if (f.kind === 'busy') return;
    if (f.kind === 'changed') {
      const now = reviewChange(pinned, latest.current.snapshot, latest.current.blockReason);
      reviewGone(now ?? 'recipient');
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
        toast.error(t('withdraw.errors.otpRequired'));
      }
      return;
    }
    if (f.kind === 'amount') {
      setPinned(null);
      toast.error(f.message);
      amountRef.current?.focus();
      return;
    }
    setPinned(null);
    if (f.kind === 'unknown') submitter.notifyUnknown(f.message, () => void navigate({ to: '/history' }));
    else if (f.kind === 'pendingDefensive') toast.warning(f.message);
    else toast.error(f.message);
  };

  const paste = async () => {
    if (!hasBridge()) return;
    try {
      const text = await getBridge().clipboard.read();
      if (text) changeRecipient(text, 'paste');
    } catch {
      // nothing to paste
    }
  };

  const goTo = (target: string, keep: { address?: string; amount?: string }) =>
    void navigate({ to: '/send/$id', params: { id: target }, search: keep });

  // Amount shortcuts.
  const setCoinEntry = (value: string) => {
    setUnit('coin');
    setBasis('gross');
    setEntry(positiveOrZero(value));
  };
  const shortcut = (pct: number | null) => setCoinEntry(pct === null ? floorTo(free, precision) : percentOf(free, pct, precision));

  const showFiat = (value: string | null) => {
    if (value === null || unitFiat === null) return NO_VALUE;
    return formatFiat(Number(value) * unitFiat, code, { lang, approx: true });
  };
  const freeText = hidden ? `${MASK} ${ticker}` : balancesKnown ? amountText(free, precision, ticker) : `${NO_VALUE} ${ticker}`;
  const grossText = `${amountText(pinnedGross ?? gross, precision)} ${ticker}`;

  let amountLine: React.ReactNode = null;
  if (amountError === 'fiatZero') amountLine = <p className="ui-field__error">{t('withdraw.errors.fiatZero', { ticker })}</p>;
  else if (amountError === 'min') amountLine = <p className="ui-field__error">{t('withdraw.errors.min', { amt: amountText(minimum, precision, ticker) })}</p>;
  else if (amountError === 'balance')
    amountLine = (
      <p className="ui-field__error">
        {basis === 'net' ? t('withdraw.errors.balanceWithFee', { gross: amountText(gross, precision, ticker) }) : t('withdraw.errors.balance')}
      </p>
    );
  else if (amountError === 'netZero') amountLine = <p className="ui-field__error">{t('withdraw.errors.netZero', { fee: amountText(fee, precision, ticker) })}</p>;
  else if (gross !== '0' && unitFiat !== null) amountLine = <p className="ui-field__hint">{showFiat(gross)}</p>;

  const trust = check.valid ? history.trustOf(check.text) : null;
  const testNudge =
    trust?.kind === 'first' &&
    gtDecimal(minimum, '0') &&
    gtDecimal(gross, minimum) &&
    (usdValue !== null ? usdValue >= TEST_NUDGE_USD : balancesKnown && gtDecimal(free, '0') && !gtDecimal(subDecimal(free, gross), gross) && gtDecimal(gross, '0'));

  const recipientSummary = savedBeneficiary ? String(savedBeneficiary.name ?? '') : check.valid ? t('withdraw.recipient.new') : NO_VALUE;
  const trustLine = !check.valid
    ? null
    : trust?.kind === 'known'
      ? t('withdraw.review.trustKnown', { date: localDate(trust.lastAt, lang) })
      : trust?.kind === 'first'
        ? t('withdraw.review.trustFirst')
        : verdict.kind !== 'saved'
          ? t('withdraw.review.newAddress')
          : null;
  const hint = blockReason ? t(`desktop:send.block.${blockReason}`) : t('withdraw.review.irreversible');
  const holdOn = submitter.hold !== null;
  const exactLink = linkAmount !== null && entry === linkAmount && basis === 'net';

  return (
    <div className="wl-page sd-page" data-e2e="send-screen">
      <header className="wl-head">
        <div>
          <h1 className="wl-head__title">{t('withdraw.screenTitle', { ticker })}</h1>
          <p className="wl-muted">{t('desktop:send.subtitle')}</p>
        </div>
      </header>
      {holdOn && submitter.hold && <HoldBanner hold={submitter.hold} onEnded={submitter.clearHold} />}
      {otpGate && <TwoFactorGate />}
      <div className="sd-grid">
        <div className="sd-main">
          <section className="ui-card wl-card sd-card" aria-labelledby="sd-from">
            <div className="wl-card__head">
              <h2 className="wl-card__title" id="sd-from">
                {t('desktop:send.from')}
              </h2>
              <span className="wl-muted wl-small ui-tabular">
                {balancesKnown || hidden ? t('withdraw.available', { amt: freeText }) : t('withdraw.pick.unknown')}
              </span>
            </div>
            <div className="sd-chips">
              {coins.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  aria-pressed={c.id.toLowerCase() === coin}
                  className={cx('sd-coin', 'sd-coin--chip', c.id.toLowerCase() === coin && 'sd-coin--on')}
                  onClick={() => c.id.toLowerCase() !== coin && goTo(resolveSendId(c, wallets), {})}
                  data-e2e={`send-coin-${c.id.toLowerCase()}`}
                >
                  <CoinIcon code={c.id} iconUrl={c.icon_url} size="sm" />
                  <span className="sd-coin__code">{c.id.toUpperCase()}</span>
                </button>
              ))}
            </div>
            {networks.length > 1 && (
              <div className="sd-networks">
                <span className="wl-muted wl-small">{t('withdraw.network.label')}</span>
                <SegmentedControl
                  ariaLabel={t('withdraw.network.label')}
                  value={effId}
                  options={networks.map((n) => ({ value: n.effectiveId, label: n.label, disabled: !n.withdrawalEnabled }))}
                  onChange={(next) => next !== effId && goTo(next, { address: check.valid ? raw : search.address, amount: search.amount })}
                />
              </div>
            )}
            {gtDecimal(locked, '0') && (
              <Note tone="warn">
                {t('desktop:send.lockedNote', { amt: hidden ? `${MASK} ${ticker}` : amountText(locked, precision, ticker) })}{' '}
                <Link to="/history" className="wl-link" data-e2e="send-locked">
                  {t('desktop:send.lockedLink')}
                </Link>
              </Note>
            )}
          </section>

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

          <section className="ui-card wl-card sd-card" aria-labelledby="sd-amount">
            <div className="wl-card__head">
              <h2 className="wl-card__title" id="sd-amount">
                {basis === 'net' ? t('withdraw.receive') : t('withdraw.amount')}
              </h2>
              <span className="wl-muted wl-small ui-tabular">{t('withdraw.available', { amt: freeText })}</span>
            </div>
            <div className={cx('ui-field', amountError && 'ui-field--error')}>
              <div className="ui-field__control">
                <input
                  ref={amountRef}
                  className="ui-field__input ui-tabular sd-amount__input"
                  inputMode="decimal"
                  placeholder="0"
                  aria-label={basis === 'net' ? t('withdraw.receive') : t('withdraw.amount')}
                  value={entry}
                  onChange={(e) => setEntry(e.target.value.replace(',', '.').replace(/[^\d.]/g, ''))}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') openReview();
                  }}
                  data-e2e="send-amount"
                />
                <span className="ui-field__tail sd-amount__unit">{unit === 'fiat' ? code : ticker}</span>
              </div>
              {amountLine}
            </div>
            <div className="sd-row">
              {balancesKnown && (
                <>
                  <Button size="sm" onClick={() => shortcut(null)} data-e2e="send-max">
                    {t('withdraw.max')}
                  </Button>
                  {[25, 50, 75].map((pct) => (
                    <Button key={pct} size="sm" variant="ghost" onClick={() => shortcut(pct)}>
                      {t('withdraw.pct', { pct })}
                    </Button>
                  ))}
                </>
              )}
              {unitFiat !== null && (
                <Button size="sm" variant="ghost" onClick={() => setUnit(unit === 'fiat' ? 'coin' : 'fiat')}>
                  {unit === 'fiat' ? t('withdraw.unit.toCoin', { ticker }) : t('withdraw.unit.toFiat', { code })}
                </Button>
              )}
              {unit === 'coin' && gtDecimal(fee, '0') && (
                <Button size="sm" variant="ghost" onClick={() => setBasis(basis === 'net' ? 'gross' : 'net')} data-e2e="send-basis">
                  {basis === 'net' ? t('withdraw.basis.toGross') : t('withdraw.basis.toNet')}
                </Button>
              )}
            </div>
            {needsApproval && !amountError && gross !== '0' && (
              <div className="sd-approval">
                <span className="wl-tag">{t('withdraw.approvalPill')}</span>
                <p className="wl-muted wl-small">
                  {t('withdraw.approvalNote', { auto: limits.autoMaxUsd !== null && fx !== null ? formatFiat(limits.autoMaxUsd * fx, code, { lang }) : NO_VALUE })}
                </p>
              </div>
            )}
            {testNudge && (
              <p className="wl-small sd-nudge">
                {t('withdraw.review.testNudge')}{' '}
                <button
                  type="button"
                  className="wl-link sd-linkbtn"
                  onClick={() => {
                    setCoinEntry(minimum);
                    toast.info(t('withdraw.review.testSet', { amt: amountText(minimum, precision, ticker) }));
                  }}
                >
                  {t('withdraw.review.testCta', { amt: amountText(minimum, precision, ticker) })}
                </button>
              </p>
            )}
            {exactLink && <Note tone="info">{t('withdraw.link.amountFromLink', { amt: amountText(net, precision, ticker) })}</Note>}
            {verdict.kind === 'lookalike' && acked && <Note tone="warn">{t('withdraw.lookalike.reviewWarn')}</Note>}
            {verdict.kind === 'self' && acked && <Note tone="warn">{t('withdraw.selfAddress')}</Note>}
            {check.familyUnknown && acked && <Note tone="warn">{t('withdraw.familyUnknown', { network: label })}</Note>}
          </section>

          {check.valid && (
            <section className="ui-card wl-card sd-card" aria-labelledby="sd-details">
              <h2 className="wl-card__title" id="sd-details">
                {t('desktop:send.details')}
              </h2>
              {!savedBeneficiary && (
                <Field
                  label={t('withdraw.review.saveAs')}
                  hint={t('withdraw.review.nameHint')}
                  value={nameInUse}
                  maxLength={60}
                  onChange={(e) => {
                    setName(e.target.value);
                    setNameTouched(true);
                  }}
                  data-e2e="send-name"
                />
              )}
              <Field
                label={t('withdraw.review.noteLabel')}
                placeholder={t('withdraw.review.notePlaceholder')}
                hint={t('withdraw.review.noteHint', { n: note.length })}
                value={note}
                maxLength={NOTE_MAX}
                onChange={(e) => setNote(e.target.value)}
                data-e2e="send-note"
              />
            </section>
          )}
        </div>

        <aside className="sd-side">
          <section className="ui-card wl-card sd-card" data-e2e="send-summary">
            <h2 className="wl-card__title">{t('desktop:send.summary')}</h2>
            <dl className="wl-facts sd-facts">
              <div>
                <dt>{t('desktop:send.asset')}</dt>
                <dd>{[ticker, label].join(' · ')}</dd>
              </div>
              <div>
                <dt>{t('withdraw.review.toLabel')}</dt>
                <dd>{recipientSummary}</dd>
              </div>
              {check.valid && (
                <div className="sd-facts__wide">
                  <dd>
                    {trustLine && <span className="wl-muted wl-small">{trustLine}</span>}
                    <span className="sd-facts__addr">
                      <AddressFingerprint
                        address={check.text}
                        title={t('withdraw.a11y.fingerprint', { label: recipientSummary, head: check.text.slice(0, 6), tail: check.text.slice(-6) })}
                      />
                      <AddressChunks address={check.text} />
                    </span>
                  </dd>
                </div>
              )}
              <div>
                <dt>{t('withdraw.review.debitLabel')}</dt>
                <dd className="ui-tabular">{gross !== '0' ? amountText(gross, precision, ticker) : NO_VALUE}</dd>
              </div>
              <div>
                <dt>{t('withdraw.fee')}</dt>
                <dd className="ui-tabular">{amountText(fee, precision, ticker)}</dd>
              </div>
              <div>
                <dt>{t('withdraw.receive')}</dt>
                <dd className="ui-tabular" data-e2e="send-net">
                  {gross !== '0' ? amountText(net, precision, ticker) : NO_VALUE}
                </dd>
              </div>
              <div>
                <dt>{t('desktop:send.fiatRow')}</dt>
                <dd className="ui-tabular">{gross !== '0' && unitFiat !== null ? showFiat(net) : NO_VALUE}</dd>
              </div>
              {balancesKnown && gross !== '0' && !amountError && (
                <div>
                  <dt>{t('withdraw.review.balanceAfter')}</dt>
                  <dd className="ui-tabular">{hidden ? MASK : amountText(positiveOrZero(subDecimal(free, gross)), precision, ticker)}</dd>
                </div>
              )}
            </dl>
            <Button variant="primary" size="lg" block disabled={!ready || holdOn} onClick={openReview} data-e2e="send-review">
              {t('desktop:send.reviewCta')}
            </Button>
            <p className="wl-muted wl-small sd-hint" data-e2e="send-hint">
              {hint}
            </p>
          </section>
          <LimitsCard limits={limits} fx={fx} code={code} />
        </aside>
      </div>

      <ReviewDialog
        open={reviewOpen}
        busy={submitter.busy}
        grossText={grossText}
        netText={`${amountText(netAmount(pinnedGross ?? gross, pinned?.fee ?? fee), precision)} ${ticker}`}
        exact={basis === 'net'}
        recipientName={savedBeneficiary ? String(savedBeneficiary.name ?? '') : t('withdraw.recipient.new')}
        address={check.text}
        networkLabel={label}
        needsApproval={needsApproval}
        code={otp}
        error={dialogError}
        onCode={setOtp}
        onSubmit={(c) => void submit(c)}
        onClose={closeReview}
      />
    </div>
  );
}
