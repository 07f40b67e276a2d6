import { Link, useParams } from '@tanstack/react-router';
import { lazy, Suspense, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../../shared/store/hooks';
import { formatAmount, formatFiat, formatPercent, MASK, NO_VALUE } from '../../../shared/format/formatters';
import { Button } from '../../../shared/ui/Button';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { SegmentedControl } from '../../../shared/ui/SegmentedControl';
import { cx } from '../../../shared/ui/cx';
import { fiatValue, finiteOrZero, priceOf, selectCurrencyMap, selectDisplayFx, walletTotal } from '../../../data/wallet/amounts';
import { priceTextOf, selectPortfolioValue } from '../assetRows';
import { changeText } from '../change24h';
import { RecentActivity } from '../components/RecentActivity';
import { useTickers24h } from '../hooks/useTickers24h';
import { useWideLayout } from '../../../shared/ui/useWideLayout';
import { ASSET_RANGES, chartDecimals, DEFAULT_RANGE, fetchKlines, type AssetRangeKey, type PriceSeries } from '../klines';
import { networkOptions } from '../../../data/wallet/networks';
import '../wallet.css';
import { coinOf } from '../../../shared/coins';

// The charting library loads with the first chart.
const PriceChart = lazy(() => import('../../../shared/ui/PriceChart').then((m) => ({ default: m.PriceChart })));

type ChartState = { key: string; series: PriceSeries | null } | null;

function precisionOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function AssetDetailScreen() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const { id = '' } = useParams({ strict: false }) as { id?: string };
  const coin = coinOf(id);
  const byId = useAppSelector(selectCurrencyMap);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const fx = useAppSelector(selectDisplayFx);
  const code = useAppSelector((s) => s.preferences.displayCurrency);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const portfolio = useAppSelector(selectPortfolioValue);
  const { byCode } = useTickers24h(lang);
  const wide = useWideLayout();
  const [range, setRange] = useState<AssetRangeKey>(DEFAULT_RANGE);
  const [chart, setChart] = useState<ChartState>(null);

  const loaded = useAppSelector((s) => s.currency.currencies.length > 0 || s.wallet.wallets.length > 0);
  const currency = byId[coin];
  const wallet = wallets.find((w) => w.currency.toLowerCase() === coin);
  const rate = fx ?? 1;
  const chartKey = `${coin}|${range}|${rate}`;

  useEffect(() => {
    if (!coin) return undefined;
    let current = true;
    void fetchKlines(coin, range, rate).then((series) => {
      if (current) setChart({ key: chartKey, series });
    });
    return () => {
      current = false;
    };
  }, [coin, range, rate, chartKey]);

  const options = useMemo(() => networkOptions(currency, byId), [currency, byId]);

  if (!loaded) {
    return (
      <div className="ui-page" aria-busy="true">
        <span className="ui-skeleton wl-chart-skeleton" />
      </div>
    );
  }

  if (!currency && !wallet) {
    return (
      <div className="ui-page">
        <Note tone="danger">{t('desktop:asset.notFound')}</Note>
      </div>
    );
  }

  const ticker = coin.toUpperCase();
  const name = currency?.name || wallet?.name || ticker;
  const precision = precisionOf(currency?.precision) ?? 8;
  const decimals = Math.min(precision, 8);
  const total = wallet ? walletTotal(wallet) : 0;
  const price = priceOf(currency, byId);
  const fiat = fiatValue(total, price, fx);
  const pct = byCode[coin];
  const change = pct === undefined ? null : changeText(pct, lang);
  const share = fiat !== null && fiat !== 0 && portfolio.value ? (fiat / portfolio.value) * 100 : null;
  const priceText = priceTextOf(price, fx, code, lang) ?? NO_VALUE;
  const amount = (value: unknown) => formatAmount(value, decimals, { lang, trimZeros: true });
  const rangeSpec = ASSET_RANGES.find((r) => r.key === range)!;
  const shown = chart && chart.key === chartKey ? chart : null;
  const series = shown?.series ?? null;
  // Without a display rate the points stay in dollars, and so do their labels.
  const chartCode = fx === null ? 'USD' : code;
  const tone = series?.synthetic ? 'flat' : change?.tone === 'negative' ? 'down' : change?.tone === 'positive' ? 'up' : 'flat';

  const market = (
    <section className="ui-card ui-card--padded" data-e2e="asset-market">
      <h2 className="ui-card__title">{t('desktop:asset.market')}</h2>
      <dl className="ui-facts">
        <div>
          <dt>{t('desktop:asset.price')}</dt>
          <dd className="ui-tabular">{priceText}</dd>
        </div>
        <div>
          <dt>{t('desktop:asset.change24')}</dt>
          <dd className={cx('ui-tabular', change && `wl-tone--${change.tone}`)}>{change ? change.text : NO_VALUE}</dd>
        </div>
        <div>
          <dt>{t('desktop:asset.share')}</dt>
          <dd className="ui-tabular">{share === null || hidden ? NO_VALUE : formatPercent(share, { lang })}</dd>
        </div>
      </dl>
      {share !== null && !hidden && (
        <div className="wl-progress" aria-hidden="true">
          <span style={{ width: `${Math.min(100, share)}%` }} />
        </div>
      )}
    </section>
  );

  const networks = options.length > 0 && (
    <section className="ui-card ui-card--padded" data-e2e="asset-networks">
      <h2 className="ui-card__title">{t('desktop:asset.networks')}</h2>
      <ul className="wl-networks">
        {options.map((option) => {
          const entry = byId[option.currencyId];
          const p = Math.min(precisionOf(entry?.precision) ?? precision, 8);
          const fmt = (v: unknown) => formatAmount(v, p, { lang, trimZeros: true });
          const min = finiteOrZero(entry?.min_deposit_amount) > 0 ? `${fmt(entry?.min_deposit_amount)} ${ticker}` : null;
          const conf = finiteOrZero(entry?.min_confirmations) > 0 ? Number(entry?.min_confirmations) : null;
          const withdrawFee = entry?.withdraw_fee;
          const hasFee = withdrawFee !== undefined && withdrawFee !== null && withdrawFee !== '' && Number.isFinite(Number(withdrawFee));
          const right = [min && t('desktop:asset.minDeposit', { v: min }), conf !== null && t('desktop:asset.confirmations', { n: conf })].filter(Boolean);
          return (
            <li key={option.key} className="wl-network">
              <span className="wl-network__label">
                {option.label}
                {option.recommended && <span className="ui-tag" aria-label={t('withdraw.network.recommended')}>★</span>}
              </span>
              <span className="wl-network__info">
                {right.length > 0 && <span>{right.join(' · ')}</span>}
                {hasFee && (
                  <span className="ui-muted">
                    {t('desktop:asset.fee')} {fmt(withdrawFee)} {ticker}
                    {finiteOrZero(entry?.min_withdraw_amount) > 0 && ` · ${t('desktop:asset.minWithdraw')} ${fmt(entry?.min_withdraw_amount)} ${ticker}`}
                  </span>
                )}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );

  return (
    <div className={cx('ui-page', wide && 'wl-page--wide')} data-e2e="asset-detail">
      <nav className="wl-crumbs" aria-label={t('desktop:assets.title')}>
        <Link to="/assets" className="ui-link">
          {t('desktop:assets.title')}
        </Link>
        <Icon name="chevron-right" size={14} />
        <span>{name}</span>
      </nav>
      <header className="wl-asset-head">
        <CoinIcon code={coin} iconUrl={currency?.icon_url} size="lg" />
        <div className="wl-asset-head__text">
          <h1 className="ui-head__title">
            {name} <span className="ui-muted">{ticker}</span>
          </h1>
          <p className="wl-asset-head__price">
            <span className="ui-muted">{t('desktop:asset.price')}</span> <span className="ui-tabular">{priceText}</span>
            {change && (
              <>
                {' · '}
                <span className={`wl-tone--${change.tone}`}>{change.text}</span>
                {' · '}
                <span className="ui-muted">{t('desktop:home.change24')}</span>
              </>
            )}
          </p>
        </div>
        <div className="wl-asset-head__actions">
          <Link to="/receive/$id" params={{ id: coin }} className="ui-btn ui-btn--secondary ui-btn--md" data-e2e="asset-receive">
            <Icon name="arrow-down-left" />
            <span className="ui-btn__label">{t('coin.actions.deposit')}</span>
          </Link>
          <Link to="/send/$id" params={{ id: coin }} className="ui-btn ui-btn--primary ui-btn--md">
            <Icon name="arrow-up-right" />
            <span className="ui-btn__label">{t('coin.actions.withdraw')}</span>
          </Link>
          <Button icon="arrow-left-right" disabled>
            {t('coin.actions.convert')}
          </Button>
        </div>
      </header>
      <div className="wl-layout">
        <div className="wl-main">
          <section className="ui-card ui-card--padded" data-e2e="asset-balance">
            <h2 className="ui-card__title">{t('desktop:asset.balance')}</h2>
            <p className="wl-asset-balance ui-tabular">
              {hidden ? MASK : formatAmount(total, decimals, { lang, code: ticker, trimZeros: true })}
            </p>
            <p className="ui-muted ui-tabular">
              {'≈ '}
              {hidden ? MASK : formatFiat(fiat, code, { lang })}
              {' · '}
              {t('desktop:asset.available', { v: hidden ? MASK : amount(finiteOrZero(wallet?.balance)) })}
              {' · '}
              {t('desktop:asset.locked', { v: hidden ? MASK : amount(finiteOrZero(wallet?.locked)) })}
            </p>
          </section>
          <section className="ui-card ui-card--padded" data-e2e="asset-chart">
            <div className="ui-card__head">
              <h2 className="ui-card__title">{t('desktop:asset.price')}</h2>
              <SegmentedControl
                options={ASSET_RANGES.map((r) => ({ value: r.key, label: t(r.label) }))}
                value={range}
                onChange={setRange}
                ariaLabel={t('desktop:asset.price')}
              />
            </div>
            {!shown ? (
              <span className="ui-skeleton wl-chart-skeleton" aria-busy="true" />
            ) : !series || series.points.length === 0 ? (
              <p className="ui-empty">{t('desktop:asset.chartUnavailable')}</p>
            ) : (
              <Suspense fallback={<span className="ui-skeleton wl-chart-skeleton" />}>
                <PriceChart
                  points={series.points}
                  ariaLabel={`${name} ${t(rangeSpec.label)}`}
                  tone={tone}
                  locale={lang}
                  formatY={(v) => formatFiat(v, chartCode, { lang, decimals: chartDecimals(v, series.synthetic) })}
                />
                {series.synthetic && <p className="ui-muted ui-small">{t('desktop:asset.synthetic')}</p>}
              </Suspense>
            )}
          </section>
          {!wide && market}
          {networks}
          <section className="ui-card ui-card--padded">
            <h2 className="ui-card__title">{t('desktop:asset.recent')}</h2>
            <RecentActivity currency={coin} limit={4} compact />
          </section>
        </div>
        {wide && <aside className="wl-side">{market}</aside>}
      </div>
    </div>
  );
}
