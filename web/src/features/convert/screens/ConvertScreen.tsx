// One component on purpose: the form, the live quote and its confirm dialog share the quote's state; the rules are in convertModel.ts.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { formatFiat } from '../../../shared/format/formatters';
import { AMOUNT_REFUSAL_KEYS, useAmountField } from '../../../shared/format/amountInput';
import { Button } from '../../../shared/ui/Button';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Dialog } from '../../../shared/ui/Dialog';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { cx } from '../../../shared/ui/cx';
import { setAmount, setFromCurrency, setToCurrency, swapCurrencies } from '../../../data/trade/tradeSlice';
import { selectCurrencyMap } from '../../../data/wallet/amounts';
import {
  amountText,
  bookedAmounts,
  checkAmount,
  coinsOf,
  feePercentText,
  findPair,
  heldBalance,
  maxAmount,
  precisionsOf,
  quickPairs,
  rateText,
  tickerOf,
  usdPriceOf,
} from '../convertModel';
import { acceptCheckShown, fetchPairs, selectConvertAvailable, type Conversion, type ConvertQuote } from '../../../data/convert/convertSlice';
import { useConvertQuote } from '../useConvertQuote';
import '../convert.css';

export function ConvertScreen() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const { pairs, pairsError } = useAppSelector((s) => s.convert);
  const trade = useAppSelector((s) => s.trade);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  // As on Home: balances that could not be read are unknown, never zero.
  const balancesKnown = useAppSelector((s) => s.wallet.wallets.length > 0 && !s.wallet.balancesUnknown);
  const byId = useAppSelector(selectCurrencyMap);
  const [settled, setSettled] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const available = useAppSelector(selectConvertAvailable);

  useEffect(() => {
    let alive = true;
    void dispatch(fetchPairs()).finally(() => alive && setSettled(true));
    return () => {
      alive = false;
    };
  }, [dispatch]);

  useEffect(() => {
    if ((settled || pairsError) && !available) void navigate({ to: '/home', replace: true });
  }, [settled, pairsError, available, navigate]);

  const quick = useMemo(() => quickPairs(pairs, wallets, byId), [pairs, wallets, byId]);
  const coins = useMemo(() => coinsOf(pairs), [pairs]);
  const firstQuick = quick[0];
  const from = trade.fromCurrency || firstQuick?.from || '';
  const to = trade.toCurrency || firstQuick?.to || '';
  const pair = findPair(pairs, from, to);
  const balance = heldBalance(from, wallets, byId);
  const prec = precisionsOf(pair, from, to, byId);
  const fromTicker = from ? tickerOf(from, byId) : '';
  const toTicker = to ? tickerOf(to, byId) : '';
  const check = checkAmount({ amount: trade.amount, from, to, pair, held: balancesKnown ? balance : null, byId, inPrecision: prec.in });
  const amountField = useAmountField(trade.amount, (value) => dispatch(setAmount(value)), lang);
  const { quote, secondsLeft, quoteLoading, accepting, accept, acceptCheck, recheck, sureAt, now, held } = useConvertQuote({
    pair,
    amount: trade.amount,
    q: check.q,
    valid: check.valid,
  });

  // Set once the result can be shown (below), read by the effect.
  const onDoneRef = useRef<(conversion: Conversion, q: ConvertQuote | null) => void>(() => undefined);
  // An accept whose answer was lost: the dialog gives way to the check, and a conversion the
  // history shows as booked opens its result.
  useEffect(() => {
    if (!acceptCheck) return;
    setConfirming(false);
    if (acceptCheck.phase === 'found' && available) {
      dispatch(acceptCheckShown());
      onDoneRef.current(acceptCheck.conversion, acceptCheck.quote);
    }
  }, [acceptCheck, available, dispatch]);

  if (!available) {
    return (
      <div className="ui-page cv-page" aria-busy="true">
        <h1 className="ui-head__title">{t('convert.title')}</h1>
        <span className="ui-skeleton cv-skeleton" />
        <span className="ui-skeleton cv-skeleton" />
      </div>
    );
  }

  // The accept in doubt, as it was asked for: never as received.
  const asked = acceptCheck?.quote ?? null;
  const askedPrec = asked ? precisionsOf(findPair(pairs, asked.from, asked.to), asked.from, asked.to, byId) : null;
  const askedText =
    asked && askedPrec
      ? {
          sent: amountText(asked.amount_in, askedPrec.in, tickerOf(asked.from, byId), lang),
          received: amountText(asked.amount_out, askedPrec.out, tickerOf(asked.to, byId), lang),
        }
      : null;
  const fee = feePercentText(pair?.fee_bps, lang);
  const rate = rateText(quote, fromTicker, toTicker, prec.out, lang);
  const price = from ? usdPriceOf(from, byId) : null;
  const canConvert = quote !== null && check.valid && !quoteLoading && !accepting && acceptCheck === null;
  const received = quote ? amountText(quote.amount_out, prec.out, toTicker, lang) : null;

  const choose = (side: 'from' | 'to', id: string) => dispatch(side === 'from' ? setFromCurrency(id) : setToCurrency(id));
  // The result shows what was booked: the conversion's own amounts where its answer has them.
  const onDone = (conversion: Conversion, q: ConvertQuote | null) => {
    setConfirming(false);
    dispatch(setAmount(''));
    const booked = bookedAmounts(conversion, q);
    const bookedPrec = precisionsOf(findPair(pairs, booked.from, booked.to), booked.from, booked.to, byId);
    const inTicker = booked.from ? tickerOf(booked.from, byId) : fromTicker;
    const outTicker = booked.to ? tickerOf(booked.to, byId) : toTicker;
    void navigate({
      to: '/convert/result',
      replace: true,
      search: {
        sent: amountText(booked.amountIn, bookedPrec.in, inTicker, lang),
        received: amountText(booked.amountOut, bookedPrec.out, outTicker, lang),
        rate: rateText(booked.rateQuote, inTicker, outTicker, bookedPrec.out, lang),
        status: conversion.state === 'done' ? 'done' : 'unknown',
      },
    });
  };
  onDoneRef.current = onDone;

  let below: string;
  if (amountField.refusal) below = t(AMOUNT_REFUSAL_KEYS[amountField.refusal]);
  else if (check.error) below = t(`convert.${check.error}`);
  else if (check.belowMin) below = t('convert.belowMin', { amt: amountText(check.belowMin.amount.toFixed(check.belowMin.decimals), prec.in, fromTicker, lang) });
  else below = check.q > 0 && price !== null ? `≈ ${formatFiat(check.q * price, 'USD', { lang })}` : '';
  const problem = Boolean(amountField.refusal || check.error || check.belowMin);

  const validFor = t('convert.quoteValid', { s: secondsLeft });
  return (
    <div className="ui-page cv-page" data-e2e="convert-screen">
      <header className="ui-head">
        <div>
          <h1 className="ui-head__title">{t('convert.title')}</h1>
          <p className="ui-muted">{fee ? t('convert.helperPct', { pct: fee }) : t('convert.helper')}</p>
        </div>
      </header>
      {quick.length > 0 && (
        <div className="cv-quick">
          {quick.map((p) => (
            <button
              key={`${p.from}>${p.to}`}
              type="button"
              className={cx('cv-chip', p.from === from && p.to === to && 'cv-chip--on')}
              aria-pressed={p.from === from && p.to === to}
              disabled={held}
              onClick={() => {
                dispatch(setFromCurrency(p.from));
                dispatch(setToCurrency(p.to));
              }}
              data-e2e="cv-quick"
            >
              {`${p.from.toUpperCase()} → ${p.to.toUpperCase()}`}
            </button>
          ))}
        </div>
      )}
      <div className="cv-stack">
        {acceptCheck?.phase === 'checking' && (
          <Note tone="info" icon="loader-circle" className="ui-note--busy">
            <span data-e2e="cv-checking">{t('convert.check.checking')}</span>
          </Note>
        )}
        {acceptCheck?.phase === 'uncertain' && (
          <Note tone="warn">
            <span className="ui-note__line" data-e2e="cv-uncertain">
              {t('convert.check.uncertain')}
            </span>
            {askedText && (
              <span className="ui-note__line" data-e2e="cv-asked">
                {t('convert.check.asked', askedText)}
              </span>
            )}
            {sureAt !== null && now < sureAt && (
              <span className="ui-note__line ui-small" data-e2e="cv-sure-in">
                {t('convert.check.notBefore', { s: Math.ceil((sureAt - now) / 1000) })}
              </span>
            )}
            <span className="ui-note__actions">
              <Button size="sm" icon="refresh-cw" onClick={recheck} data-e2e="cv-recheck">
                {t('convert.check.again')}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => void navigate({ to: '/history' })}>
                {t('convert.check.history')}
              </Button>
            </span>
          </Note>
        )}
        <section className="ui-card ui-card--padded cv-card" aria-label={t('convert.from')}>
          <div className="cv-card__head">
            <h2 className="ui-card__title">{t('convert.from')}</h2>
            {balancesKnown ? (
              <span className="ui-muted ui-small ui-tabular" data-e2e="cv-available">
                {t('convert.available', { amt: amountText(balance, prec.in, fromTicker, lang) })}
              </span>
            ) : (
              <span className="ui-small ui-text--warn cv-unknown" id="cv-unknown" role="status" data-e2e="cv-available">
                <Icon name="triangle-alert" size={14} />
                {t('convert.availableUnknown')}
              </span>
            )}
          </div>
          <CoinChips coins={coins} selected={from} onChoose={(id) => choose('from', id)} tag="cv-from" disabled={held} />
          <div className={cx('cv-amount', problem && 'cv-amount--bad')}>
            <input
              className="cv-amount__input ui-tabular"
              inputMode="decimal"
              autoComplete="off"
              placeholder="0"
              aria-label={t('convert.from')}
              aria-invalid={problem}
              disabled={held}
              value={amountField.text}
              onChange={(e) => amountField.onChange(e.target.value)}
              data-e2e="cv-amount"
            />
            <span className="cv-amount__ticker">{fromTicker}</span>
            <button
              type="button"
              className="cv-max"
              title={balancesKnown ? t('convert.useMax') : t('convert.availableUnknown')}
              aria-describedby={balancesKnown ? undefined : 'cv-unknown'}
              disabled={!balancesKnown || held}
              onClick={() => dispatch(setAmount(maxAmount(balance, prec.in)))}
              data-e2e="cv-max"
            >
              {t('convert.max')}
            </button>
          </div>
          <p className={cx('ui-small cv-below', problem ? 'cv-below--bad' : 'ui-muted')} role={problem ? 'alert' : undefined} data-e2e="cv-below">
            {below || '\u00a0'}
          </p>
        </section>
        <button type="button" className="cv-swap" aria-label={t('convert.swap')} title={t('convert.swap')} disabled={held} onClick={() => dispatch(swapCurrencies())} data-e2e="cv-swap">
          <Icon name="arrow-left-right" size={18} className="cv-swap__icon" />
        </button>
        <section className="ui-card ui-card--padded cv-card" aria-label={t('convert.to')}>
          <div className="cv-card__head">
            <h2 className="ui-card__title">{t('convert.to')}</h2>
            <span className="ui-muted ui-small" data-e2e="cv-quote-state">
              {quote ? validFor : quoteLoading ? t('convert.refreshing') : ''}
            </span>
          </div>
          <CoinChips coins={coins} selected={to} onChoose={(id) => choose('to', id)} tag="cv-to" disabled={held} />
          <div className="cv-amount cv-amount--out">
            <span className="cv-amount__value ui-tabular" data-e2e="cv-receive">
              {quoteLoading && !quote ? '…' : quote ? amountText(quote.amount_out, prec.out, '', lang) : '0'}
            </span>
            <span className="cv-amount__ticker">{toTicker}</span>
          </div>
          <dl className="ui-facts cv-facts">
            <div>
              <dt>{t('convert.rate')}</dt>
              <dd className="ui-tabular" data-e2e="cv-rate">
                {rate}
              </dd>
            </div>
            <div>
              <dt>{t('convert.fee')}</dt>
              <dd>{fee ? t('convert.feeIncluded', { pct: fee }) : t('convert.feeIncludedNoPct')}</dd>
            </div>
          </dl>
        </section>
        <Button variant="primary" size="lg" block disabled={!canConvert} onClick={() => setConfirming(true)} data-e2e="cv-confirm">
          {t('convert.cta')}
        </Button>
      </div>
      <Dialog
        open={confirming}
        onClose={() => setConfirming(false)}
        busy={accepting}
        title={t('convert.confirm.title')}
        size="sm"
        footer={
          <>
            <Button onClick={() => setConfirming(false)} disabled={accepting}>
              {t('common.cancel')}
            </Button>
            <Button variant="primary" loading={accepting} disabled={!quote} onClick={() => void accept(onDone)} data-e2e="cv-accept">
              {t('convert.confirm.cta')}
            </Button>
          </>
        }
      >
        <dl className="ui-facts cv-facts">
          <div>
            <dt>{t('convert.result.sent')}</dt>
            <dd className="ui-tabular">{quote ? amountText(quote.amount_in, prec.in, fromTicker, lang) : '…'}</dd>
          </div>
          <div>
            <dt>{t('convert.youGet')}</dt>
            <dd className="ui-tabular">{received ?? '…'}</dd>
          </div>
          <div>
            <dt>{t('convert.rate')}</dt>
            <dd className="ui-tabular">{rate}</dd>
          </div>
          <div>
            <dt>{t('convert.fee')}</dt>
            <dd>{fee ? t('convert.feeIncluded', { pct: fee }) : t('convert.feeIncludedNoPct')}</dd>
          </div>
        </dl>
        <p className="ui-muted ui-small cv-note">{`${validFor} · ${t('convert.confirm.autoRenew')}`}</p>
      </Dialog>
    </div>
  );
}

function CoinChips({
  coins,
  selected,
  onChoose,
  tag,
  disabled,
}: {
  coins: string[];
  selected: string;
  onChoose: (id: string) => void;
  tag: string;
  disabled: boolean;
}) {
  return (
    <div className="cv-coins" role="radiogroup">
      {coins.map((id) => {
        const on = id.toLowerCase() === selected.toLowerCase();
        return (
          <button
            key={id}
            type="button"
            role="radio"
            aria-checked={on}
            disabled={disabled}
            className={cx('cv-coin', on && 'cv-coin--on')}
            onClick={() => onChoose(id)}
            data-e2e={tag}
            data-code={id}
          >
            <CoinIcon code={id} size="sm" />
            {id.toUpperCase()}
          </button>
        );
      })}
    </div>
  );
}
