// The amount card: the entry, its unit and basis, the shortcuts and the notes on the amount.
import { useTranslation } from 'react-i18next';
import { gtDecimal } from '../../../shared/format/decimalMath';
import { formatFiat, NO_VALUE } from '../../../shared/format/formatters';
import { AMOUNT_REFUSAL_KEYS } from '../../../shared/format/amountInput';
import { Button } from '../../../shared/ui/Button';
import { Note } from '../../../shared/ui/Note';
import { cx } from '../../../shared/ui/cx';
import { toast } from '../../../shared/ui/toast';
import { useAmountText } from '../useAmountText';
import type { SendAmount } from '../useSendAmount';
import type { SendRecipient } from '../useSendRecipient';

export function SendAmountCard({ recipient, amount, onReview }: { recipient: SendRecipient; amount: SendAmount; onReview: () => void }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const amountText = useAmountText();
  const { acked, check, fee, label, precision, ticker, verdict } = recipient;
  const {
    amountError,
    amountRefusal,
    amountRef,
    balancesKnown,
    basis,
    code,
    entryText,
    exactLink,
    freeText,
    fx,
    gross,
    limits,
    linkOtherAmount,
    minimum,
    needsApproval,
    net,
    setBasis,
    setCoinEntry,
    setEntryText,
    setUnit,
    shortcut,
    testNudge,
    unit,
    unitFiat,
  } = amount;
  return (
    <section className="ui-card ui-card--padded sd-card" aria-labelledby="sd-amount">
      <div className="ui-card__head">
        <h2 className="ui-card__title" id="sd-amount">
          {basis === 'net' ? t('withdraw.receive') : t('withdraw.amount')}
        </h2>
        <span className="ui-muted ui-small ui-tabular" data-e2e="send-available">
          {t('withdraw.available', { amt: freeText })}
        </span>
      </div>
      <div className={cx('ui-field', (amountError || amountRefusal) && 'ui-field--error')}>
        <div className="ui-field__control">
          <input
            ref={amountRef}
            className="ui-field__input ui-tabular sd-amount__input"
            inputMode="decimal"
            placeholder="0"
            aria-label={basis === 'net' ? t('withdraw.receive') : t('withdraw.amount')}
            value={entryText}
            aria-invalid={amountRefusal !== null}
            onChange={(e) => setEntryText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onReview();
            }}
            data-e2e="send-amount"
          />
          <span className="ui-field__tail sd-amount__unit">{unit === 'fiat' ? code : ticker}</span>
        </div>
        <AmountLineText recipient={recipient} amount={amount} />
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
          <span className="ui-tag">{t('withdraw.approvalPill')}</span>
          <p className="ui-muted ui-small">
            {t('withdraw.approvalNote', { auto: limits.autoMaxUsd !== null && fx !== null ? formatFiat(limits.autoMaxUsd * fx, code, { lang }) : NO_VALUE })}
          </p>
        </div>
      )}
      {testNudge && (
        <p className="ui-small sd-nudge">
          {t('withdraw.review.testNudge')}{' '}
          <button
            type="button"
            className="ui-link sd-linkbtn"
            onClick={() => {
              setCoinEntry(minimum);
              toast.info(t('withdraw.review.testSet', { amt: amountText(minimum, precision, ticker) }));
            }}
          >
            {t('withdraw.review.testCta', { amt: amountText(minimum, precision, ticker) })}
          </button>
        </p>
      )}
      {exactLink && (
        <Note tone="info" data-e2e="send-link-amount">
          {t('withdraw.link.amountFromLink', { amt: amountText(net, precision, ticker) })}
        </Note>
      )}
      {linkOtherAmount !== null && (
        <Note tone="warn" data-e2e="send-link-other">
          {t('withdraw.link.amountOther', { amt: amountText(linkOtherAmount, precision, ticker) })}
        </Note>
      )}
      {verdict.kind === 'lookalike' && acked && <Note tone="warn">{t('withdraw.lookalike.reviewWarn')}</Note>}
      {verdict.kind === 'self' && acked && <Note tone="warn">{t('withdraw.selfAddress')}</Note>}
      {check.familyUnknown && acked && <Note tone="warn">{t('withdraw.familyUnknown', { network: label })}</Note>}
    </section>
  );
}

function AmountLineText({ recipient, amount }: { recipient: SendRecipient; amount: SendAmount }) {
  const { t } = useTranslation();
  const amountText = useAmountText();
  const { fee, precision, ticker } = recipient;
  const { amountLine, amountRefusal, gross, minimum, showFiat } = amount;
  if (amountRefusal) {
    return (
      <p className="ui-field__error" data-e2e="send-amount-error">
        {t(AMOUNT_REFUSAL_KEYS[amountRefusal])}
      </p>
    );
  }
  switch (amountLine) {
    case 'fiatZero':
      return <p className="ui-field__error">{t('withdraw.errors.fiatZero', { ticker })}</p>;
    case 'min':
      return <p className="ui-field__error">{t('withdraw.errors.min', { amt: amountText(minimum, precision, ticker) })}</p>;
    case 'balanceWithFee':
      return <p className="ui-field__error">{t('withdraw.errors.balanceWithFee', { gross: amountText(gross, precision, ticker) })}</p>;
    case 'balance':
      return <p className="ui-field__error">{t('withdraw.errors.balance')}</p>;
    case 'netZero':
      return <p className="ui-field__error">{t('withdraw.errors.netZero', { fee: amountText(fee, precision, ticker) })}</p>;
    case 'fiat':
      return <p className="ui-field__hint">{showFiat(gross)}</p>;
    default:
      return null;
  }
}
