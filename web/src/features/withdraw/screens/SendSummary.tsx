// The summary beside the form: what goes where, the fee, what arrives and the review button.
import { useTranslation } from 'react-i18next';
import { NO_VALUE, MASK } from '../../../shared/format/formatters';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { balanceAfter } from '../sendRules';
import { useAmountText } from '../useAmountText';
import type { SendAmount } from '../useSendAmount';
import type { SendRecipient } from '../useSendRecipient';
import type { SendReview } from '../useSendReview';

export function SendSummary({ recipient, amount, review }: { recipient: SendRecipient; amount: SendAmount; review: SendReview }) {
  const { t } = useTranslation();
  const amountText = useAmountText();
  const { check, fee, label, precision, recipientSummary, ticker, trustLine } = recipient;
  const { amountError, balancesKnown, free, gross, hidden, net, showFiat, unitFiat } = amount;
  const { hint, holdOn, openReview, ready } = review;
  return (
    <section className="ui-card ui-card--padded sd-card" data-e2e="send-summary">
      <h2 className="ui-card__title">{t('desktop:send.summary')}</h2>
      <dl className="ui-facts sd-facts">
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
              {trustLine && <span className="ui-muted ui-small">{trustLine}</span>}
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
          <dd className="ui-tabular" data-e2e="send-gross">
            {gross !== '0' ? amountText(gross, precision, ticker) : NO_VALUE}
          </dd>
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
            <dd className="ui-tabular">{hidden ? MASK : amountText(balanceAfter(free, gross), precision, ticker)}</dd>
          </div>
        )}
      </dl>
      <Button variant="primary" size="lg" block disabled={!ready || holdOn} onClick={openReview} data-e2e="send-review">
        {t('desktop:send.reviewCta')}
      </Button>
      <p className="ui-muted ui-small sd-hint" data-e2e="send-hint">
        {hint}
      </p>
    </section>
  );
}
