// The main window's application root.
import { StrictMode, useMemo } from 'react';
import { Provider } from 'react-redux';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { RouterProvider } from '@tanstack/react-router';
import { i18n } from './app/i18n';
import { buildRouter } from './app/router';
import type { BootResult } from './app/bootstrap';
import type { RootState } from './app/store';
import { useAppSelector } from './app/store/hooks';

const STATUS_TEXT = {
  none: 'auth.login.title',
  locked: 'desktop:lock.title',
  pending_email: 'profile.emailPending',
  active: 'desktop:nav.home',
} as const;

function sessionStatusKey(auth: RootState['auth']): keyof typeof STATUS_TEXT {
  if (auth.isAuthenticated) return auth.emailPending ? 'pending_email' : 'active';
  if (auth.user || auth.deviceRegistered) return 'locked';
  return 'none';
}

export function BootStatus({ info }: { info: BootResult['info'] }) {
  const { t } = useTranslation();
  const status = useAppSelector((state) => sessionStatusKey(state.auth));
  return (
    <main className="boot" data-e2e="boot">
      <h1 data-e2e="boot-title">{t('desktop:app.name')}</h1>
      <p>{t('desktop:app.tagline')}</p>
      <p data-e2e="boot-status" data-status={status}>
        {t(STATUS_TEXT[status])}
      </p>
      <p data-e2e="boot-version" data-version={info?.version ?? ''}>
        {info ? t('profile.version', { version: info.version }) : '—'}
      </p>
    </main>
  );
}

export default function App({ boot }: { boot: BootResult }) {
  const router = useMemo(() => buildRouter(boot.store, () => <BootStatus info={boot.info} />), [boot]);
  return (
    <StrictMode>
      <Provider store={boot.store}>
        <I18nextProvider i18n={i18n}>
          <RouterProvider router={router} />
        </I18nextProvider>
      </Provider>
    </StrictMode>
  );
}
