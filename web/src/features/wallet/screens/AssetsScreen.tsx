import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { setWalletFilters } from '../../../data/preferences/preferencesSlice';
import { AssetTable } from '../components/AssetTable';
import { BalanceCard } from '../components/BalanceCard';
import '../wallet.css';

export function AssetsScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const hideZero = useAppSelector((s) => s.preferences.walletHideZero);
  const [search, setSearch] = useState('');

  return (
    <div className="ui-page" data-e2e="assets-screen">
      <header className="ui-head">
        <h1 className="ui-head__title">{t('desktop:assets.title')}</h1>
      </header>
      <BalanceCard compact />
      <section className="ui-card ui-card--padded">
        <div className="wl-toolbar">
          <label className="wl-search">
            <Icon name="search" size={16} />
            <input
              type="search"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder={t('desktop:assets.search')}
              aria-label={t('desktop:assets.search')}
              data-e2e="assets-search"
            />
          </label>
          <button
            type="button"
            className={cx('wl-chip', hideZero && 'wl-chip--on')}
            aria-pressed={hideZero}
            onClick={() => dispatch(setWalletFilters({ hideZero: !hideZero }))}
            data-e2e="assets-zero"
          >
            {t(hideZero ? 'desktop:assets.showZero' : 'desktop:assets.hideZero')}
          </button>
        </div>
        <AssetTable search={search} />
      </section>
    </div>
  );
}
