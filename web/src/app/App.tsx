// The main window's application root: one router per store, the theme, the toasts and the
// reactions to the core's events.
import { StrictMode, useMemo } from 'react';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider } from '@tanstack/react-router';
import { i18n } from '../shared/i18n';
import { buildRouter } from './router';
import type { BootResult } from './bootstrap';
import { ToastHost } from '../shared/ui';
import { ThemeSync } from './ThemeSync';
import { useNativeReactions } from './wiring/useNativeReactions';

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
