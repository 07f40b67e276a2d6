// The frame of the sign-in pages: the brand panel beside a card with the routed screen.
import { Outlet, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { BrandMark, useLogExport } from '../../shared/ui';
import './shell.css';

export const PAGE_VERSION: string = import.meta.env.VITE_APP_VERSION ?? '0.1.6';

export function AuthLayout() {
  const { t } = useTranslation();
  const { available, exporting, exportLogs } = useLogExport();
  // The welcome card is the headline itself: the panel beside it does not say it a second time.
  const welcome = useRouterState({ select: (state) => state.location.pathname === '/welcome' });
  return (
    <div className="auth-layout" data-e2e="auth-layout">
      <aside className="auth-layout__brand" aria-hidden="true">
        <div className="auth-layout__mark">
          <BrandMark size={40} />
          <span className="auth-layout__name">{t('desktop:app.name')}</span>
        </div>
        {!welcome && (
          <>
            <h2 className="auth-layout__headline">{`${t('welcome.headline1')} ${t('welcome.headline2')}`}</h2>
            <p className="auth-layout__subtitle">{t('welcome.subtitle')}</p>
          </>
        )}
        <p className="auth-layout__tagline">{t('desktop:app.tagline')}</p>
      </aside>
      <main className="auth-layout__main">
        <div className="auth-layout__card ui-card">
          <Outlet />
        </div>
        <footer className="auth-layout__footer">
          <span data-e2e="app-version">{PAGE_VERSION}</span>
          {available && (
            <button type="button" className="auth-layout__link" disabled={exporting} onClick={() => void exportLogs()}>
              {t('desktop:about.exportLogs')}
            </button>
          )}
        </footer>
      </main>
    </div>
  );
}
