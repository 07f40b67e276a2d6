import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../../shared/store/hooks';
import { Button } from '../../../shared/ui/Button';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { AssetTable } from '../components/AssetTable';
import { BalanceCard } from '../components/BalanceCard';
import { RecentActivity } from '../components/RecentActivity';
import { useWideLayout } from '../../../shared/ui/useWideLayout';
import { selectTwoFactorOn } from '../../../data/profile/selectors';
import { selectConvertAvailable } from '../../../data/convert/convertSlice';
import '../wallet.css';

const linkButton = (variant: 'primary' | 'secondary') => `ui-btn ui-btn--${variant} ui-btn--md`;

export function HomeScreen() {
  const { t } = useTranslation();
  const wide = useWideLayout();
  const convertOn = useAppSelector(selectConvertAvailable);
  const deviceRegistered = useAppSelector((s) => s.auth.deviceRegistered);
  const twoFactor = useAppSelector(selectTwoFactorOn) === true;

  const side = (
    <>
      <section className="ui-card ui-card--padded">
        <h2 className="ui-card__title">{t('desktop:home.recent')}</h2>
        <RecentActivity limit={5} />
      </section>
      <section className="ui-card ui-card--padded" data-e2e="home-tasks">
        <h2 className="ui-card__title">{t('desktop:home.tasks')}</h2>
        <ul className="wl-tasks">
          {deviceRegistered !== true && (
            <li className="wl-task">
              <span className="wl-disc ui-tone--neutral">
                <Icon name="key-round" size={16} />
              </span>
              <span className="wl-task__text">
                <span className="wl-task__title">{t('desktop:home.trustDevice')}</span>
                <span className="wl-task__sub">{t('desktop:home.trustDeviceSub')}</span>
              </span>
              <Link to="/device-register" className={cx(linkButton('secondary'), 'ui-btn--sm')}>
                {t('desktop:home.start')}
              </Link>
            </li>
          )}
          <li className="wl-task">
            <span className={cx('wl-disc', twoFactor ? 'ui-tone--green' : 'ui-tone--amber')}>
              <Icon name={twoFactor ? 'shield-check' : 'shield-alert'} size={16} />
            </span>
            <span className="wl-task__text">
              <span className="wl-task__title">{t(twoFactor ? 'desktop:home.twofaOn' : 'desktop:home.twofaOff')}</span>
              <span className="wl-task__sub">{t(twoFactor ? 'desktop:home.twofaOnSub' : 'desktop:home.twofaOffSub')}</span>
            </span>
            {twoFactor && <Icon name="check" size={18} className="wl-tone--positive" />}
          </li>
        </ul>
      </section>
    </>
  );

  return (
    <div className={cx('ui-page', wide && 'wl-page--wide')} data-e2e="home-screen">
      <header className="ui-head">
        <h1 className="ui-head__title">{t('desktop:home.greeting')}</h1>
        <Button size="sm" icon="download" disabled>
          {t('desktop:home.statement')}
        </Button>
      </header>
      <div className="wl-layout">
        <div className="wl-main">
          <BalanceCard />
          <nav className="wl-actions" aria-label={t('desktop:asset.quick')}>
            <Link to="/receive" className={linkButton('secondary')} data-e2e="home-receive">
              <Icon name="arrow-down-left" />
              <span className="ui-btn__label">{t('home.quickActions.deposit')}</span>
            </Link>
            <Link to="/send" className={linkButton('primary')} data-e2e="home-send">
              <Icon name="arrow-up-right" />
              <span className="ui-btn__label">{t('home.quickActions.withdraw')}</span>
            </Link>
            {convertOn && (
              <Link to="/convert" className={linkButton('secondary')}>
                <Icon name="arrow-left-right" />
                <span className="ui-btn__label">{t('home.quickActions.convert')}</span>
              </Link>
            )}
          </nav>
          <section className="ui-card ui-card--padded">
            <div className="ui-card__head">
              <h2 className="ui-card__title">{t('desktop:assets.title')}</h2>
              <Link to="/assets" className="ui-link">
                {t('common.all')}
              </Link>
            </div>
            <AssetTable top={6} />
          </section>
          {!wide && <div className="wl-pair">{side}</div>}
        </div>
        {wide && <aside className="wl-side">{side}</aside>}
      </div>
    </div>
  );
}
