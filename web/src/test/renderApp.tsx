// Renders a router with the store and the texts around it, as the app does (jsdom tests).
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider, type AnyRouter } from '@tanstack/react-router';
import type { AppStore } from '../app/store';
import { i18n } from '../shared/i18n';
import { render, waitUntil, type Rendered } from './render';

export function renderApp(store: AppStore, router: AnyRouter): Rendered {
  return render(
    <Provider store={store}>
      <I18nextProvider i18n={i18n}>
        <RouterProvider router={router} />
      </I18nextProvider>
    </Provider>,
  );
}

// Waits until the router has no load in flight (a lazily loaded screen may still be arriving
// when a test ends; its late commit must not outlive the test's document).
export async function settleRouter(router: AnyRouter, timeoutMs = 5000): Promise<void> {
  const idle = () => router.state.status === 'idle' && !router.state.isLoading;
  if (!(await waitUntil(idle, timeoutMs))) throw new Error(`router still loading ${router.state.location.pathname}`);
}
