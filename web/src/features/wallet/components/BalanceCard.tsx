// The total balance with its 24-hour change, the dollar and locked lines.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { formatFiat, MASK, NO_VALUE } from '../../../shared/format/formatters';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { toggleHideBalances } from '../../../data/preferences/preferencesSlice';
import { fiatValue, finiteOrZero, priceOf, selectCurrencyMap, selectDisplayFx, walletTotal } from '../../../data/wallet/amounts';
import { selectPortfolioValue } from '../assetRows';
import { useTickers24h } from '../hooks/useTickers24h';
import '../wallet.css';
import { isStablecoin } from '../../../shared/coins';

export function BalanceCard({ compact = false }: { compact?: boolean }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const unknown = useAppSelector((s) => s.wallet.balancesUnknown);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const byId = useAppSelector(selectCurrencyMap);
  const fx = useAppSelector(selectDisplayFx);
  const portfolio = useAppSelector(selectPortfolioValue);
  const { pill } = useTickers24h(lang);

  const { dollars, locked } = useMemo(() => {
    let stableSum = 0;
    let stableMissing = false;
    let lockedSum = 0;
    for (const w of wallets) {
      const price = priceOf(byId[w.currency], byId);
      lockedSum += finiteOrZero(w.locked) * (price ?? 0) * (fx ?? 0);
      if (!isStablecoin(w.currency)) continue;
      const total = walletTotal(w);
      const fiat = fiatValue(total, price, fx);
      if (fiat === null) {
        if (total > 0) stableMissing = true;
      } else stableSum += fiat;
    }
    return {
      dollars: unknown || stableMissing ? NO_VALUE : formatFiat(stableSum, code, { lang }),
      locked: unknown ? NO_VALUE : formatFiat(lockedSum, code, { lang }),
    };
  }, [wallets, byId, fx, unknown, code, lang]);

  const main = hidden
    ? MASK
    : portfolio.value === null
      ? NO_VALUE
      : formatFiat(portfolio.value, code, { lang, approx: portfolio.partial });

  return (
    <section className={cx('ui-card', 'wl-balance', compact && 'wl-balance--compact')} data-e2e="balance-card">
      <div className="wl-balance__head">
        <span className="wl-balance__label">
          {t('home.balance.title')} <span className="wl-balance__code">{code}</span>
        </span>
        <button
          type="button"
          className="wl-iconbtn"
          onClick={() => dispatch(toggleHideBalances())}
          aria-label={hidden ? t('desktop:shell.showBalances') : t('desktop:shell.hideBalances')}
          title={hidden ? t('desktop:shell.showBalances') : t('desktop:shell.hideBalances')}
          data-e2e="balance-toggle"
        >
          <Icon name={hidden ? 'eye-off' : 'eye'} size={18} />
        </button>
      </div>
      <div className="wl-balance__main">
        <span className="wl-balance__amount ui-tabular" data-e2e="balance-total">
          {main}
        </span>
        {pill && !hidden && (
          <span className={cx('wl-pill', `wl-pill--${pill.direction}`)} data-e2e="balance-change">
            {pill.direction !== 'flat' && <Icon name={pill.direction === 'down' ? 'trending-down' : 'trending-up'} size={14} />}
            <span className="ui-tabular">{pill.text}</span>
            <span className="wl-pill__suffix">· {t('desktop:home.change24')}</span>
          </span>
        )}
      </div>
      <div className="wl-balance__lines">
        <span>
          <span className="ui-muted">{t('desktop:home.dollar')}</span>{' '}
          <span className="ui-tabular">{hidden ? MASK : dollars}</span>
        </span>
        <span>
          <span className="ui-muted">{t('desktop:home.locked')}</span>{' '}
          <span className="ui-tabular">{hidden ? MASK : locked}</span>
        </span>
      </div>
      {unknown && (
        <p className="wl-balance__unknown">
          <Icon name="triangle-alert" size={16} />
          {t('desktop:home.unknown')}
        </p>
      )}
    </section>
  );
}
