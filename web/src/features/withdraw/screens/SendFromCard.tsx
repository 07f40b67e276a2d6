// The send form's first card: the coin and network sent from, and its balance.
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { gtDecimal } from '../../../shared/format/decimalMath';
import { MASK, NBSP } from '../../../shared/format/formatters';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Note } from '../../../shared/ui/Note';
import { SegmentedControl } from '../../../shared/ui/SegmentedControl';
import { cx } from '../../../shared/ui/cx';
import { resolveSendId } from '../sendContext';
import { useAmountText } from '../useAmountText';
import type { SendAmount } from '../useSendAmount';
import type { SendRecipient } from '../useSendRecipient';

// `lockedSends`: how many listed sends the locked amount is, when they are all of it.
export function SendFromCard({ recipient, amount, lockedSends }: { recipient: SendRecipient; amount: SendAmount; lockedSends: number | null }) {
  const { t } = useTranslation();
  const amountText = useAmountText();
  const { check, coin, coins, effId, goTo, networks, precision, raw, search, ticker, wallets } = recipient;
  const { balancesKnown, freeText, hidden, locked } = amount;
  return (
    <section className="ui-card ui-card--padded sd-card" aria-labelledby="sd-from">
      <div className="ui-card__head">
        <h2 className="ui-card__title" id="sd-from">
          {t('desktop:send.from')}
        </h2>
        <span className="ui-muted ui-small ui-tabular">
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
          <span className="ui-muted ui-small">{t('withdraw.network.label')}</span>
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
          {lockedSends === null
            ? t('desktop:send.lockedNote', { amt: hidden ? `${MASK}${NBSP}${ticker}` : amountText(locked, precision, ticker) })
            : t('desktop:send.lockedSends', { count: lockedSends, amt: hidden ? `${MASK}${NBSP}${ticker}` : amountText(locked, precision, ticker) })}{' '}
          <Link to="/history" className="ui-link" data-e2e="send-locked">
            {t('desktop:send.lockedLink')}
          </Link>
        </Note>
      )}
    </section>
  );
}
