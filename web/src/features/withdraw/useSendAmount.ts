// The send form's amount: the entry as typed, its unit and basis, what it comes to against the
// balance, the fee and the limits, and what a payment link asks for.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../shared/store/hooks';
import { positiveOrZero } from '../../shared/format/decimalMath';
import { formatFiat, MASK, NBSP, NO_VALUE } from '../../shared/format/formatters';
import { amountInputText, readAmountInput } from '../../shared/format/amountInput';
import { linkAmountFor } from '../../data/recipients';
import { priceOf, selectCurrencyMap, selectDisplayFx } from '../../data/wallet/amounts';
import { computeSendGross, netAmount, sendMinimum, usdValueOf, validateSendAmount, type AmountBasis, type AmountUnit } from './amounts';
import { useWithdrawLimits } from './limits';
import { balanceOf } from './sendContext';
import { amountLineOf, shortcutAmount, showsTestNudge } from './sendRules';
import { useAmountText } from './useAmountText';
import type { SendRecipient } from './useSendRecipient';

const FOCUS_DELAY_MS = 250;

export function useSendAmount(recipient: SendRecipient) {
  const { i18n } = useTranslation();
  const lang = i18n.language;
  const byId = useAppSelector(selectCurrencyMap);
  const balancesUnknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const fx = useAppSelector(selectDisplayFx);
  const level = useAppSelector((s) => s.auth.user?.level);
  const amountText = useAmountText();
  const { search, wallets, coin, eff, effId, ticker, precision, fee, raw, source, check, verdict, trust } = recipient;

  // The amount field's text as typed; the page writes its own values in the language's form.
  const [entryText, setEntryText] = useState(() => amountInputText(search.amount, lang));
  const reading = readAmountInput(entryText, lang);
  const entry = reading.kind === 'ok' ? reading.value : '';
  const amountRefusal = reading.kind === 'refused' ? reading.reason : null;
  const putEntry = useCallback((value: string) => setEntryText(amountInputText(value, lang)), [lang]);
  const [unit, setUnit] = useState<AmountUnit>('coin');
  const [basis, setBasis] = useState<AmountBasis>(search.amount ? 'net' : 'gross');
  const amountRef = useRef<HTMLInputElement>(null);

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

  const amountLine = amountLineOf(amountError, basis, gross, unitFiat !== null);

  const testNudge = showsTestNudge({ trust, minimum, gross, usdValue, balancesKnown, free });
  const exactLink = linkAmount !== null && entry === linkAmount && basis === 'net';
  // The link asks for an amount other than the one the user entered and kept.
  const linkOtherAmount = linkAmount !== null && entry !== '' && !exactLink ? linkAmount : null;

  return {
    hidden,
    code,
    fx,
    entryText,
    setEntryText,
    entry,
    amountRefusal,
    unit,
    setUnit,
    basis,
    setBasis,
    amountRef,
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
    setCoinEntry,
    shortcut,
    showFiat,
    freeText,
    amountLine,
    testNudge,
    exactLink,
    linkOtherAmount,
  };
}

export type SendAmount = ReturnType<typeof useSendAmount>;
