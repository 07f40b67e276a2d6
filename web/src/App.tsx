// The main window's application root.
import { StrictMode, useMemo } from 'react';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider } from '@tanstack/react-router';
import { i18n } from './app/i18n';
import { buildRouter } from './app/router';
import type { BootResult } from './app/bootstrap';

export default function App({ boot }: { boot: BootResult }) {
  const router = useMemo(() => buildRouter(boot.store), [boot.store]);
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
