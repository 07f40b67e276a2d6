// The main window's application root: one router per store, the theme, the toasts and the
// reactions to the core's events.
import { StrictMode, useMemo } from 'react';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider } from '@tanstack/react-router';
import { i18n } from './app/i18n';
import { buildRouter } from './app/router';
import type { BootResult } from './app/bootstrap';
import { ThemeSync, ToastHost } from './common/ui';
import { useNativeReactions } from './app/wiring/useNativeReactions';

export function App({ boot }: { boot: BootResult }) {
  const router = useMemo(() => buildRouter(boot.store), [boot.store]);
  useNativeReactions(boot.store, boot.bridge, router as never);
  return (
    <StrictMode>
      <Provider store={boot.store}>
        <I18nextProvider i18n={i18n}>
          <ThemeSync />
          <RouterProvider router={router} />
          <ToastHost />
        </I18nextProvider>
      </Provider>
    </StrictMode>
  );
}

export default App;
