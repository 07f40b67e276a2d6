// The coin picker the send screen opens with when no coin is chosen.
import { Link, useNavigate } from '@tanstack/react-router';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../../shared/store/hooks';
import { MASK, NO_VALUE } from '../../../shared/format/formatters';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Note } from '../../../shared/ui/Note';
import { sendableCoins } from '../../beneficiaries';
import type { CurrencyRecord } from '../../../data/wallet/records';
import { balanceOf, resolveSendContext, resolveSendId } from '../sendContext';
import { useAmountText } from '../useAmountText';

export function CoinPicker() {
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
      <div className="ui-page sd-page">
        <header className="ui-head">
          <h1 className="ui-head__title">{t('withdraw.title')}</h1>
        </header>
        <section className="ui-card ui-card--padded sd-empty">
          <p className="sd-empty__title">{t('withdraw.pick.empty')}</p>
          <p className="ui-muted">{t('withdraw.pick.emptyBody')}</p>
          <Link to="/receive" className="ui-link">
            {t('withdraw.pick.deposit')}
          </Link>
        </section>
      </div>
    );
  }
  return (
    <div className="ui-page sd-page" data-e2e="send-picker">
      <header className="ui-head">
        <div>
          <h1 className="ui-head__title">{t('withdraw.title')}</h1>
          <p className="ui-muted">{t('withdraw.pick.subtitle')}</p>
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
              <span className="ui-muted ui-small ui-tabular">{text}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
