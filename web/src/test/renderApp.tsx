// Renders a router with the store and the texts around it, as the app does (jsdom tests).
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider, type AnyRouter } from '@tanstack/react-router';
import type { AppStore } from '../app/store';
import { i18n } from '../app/i18n';
import { render, type Rendered } from './render';

export function renderApp(store: AppStore, router: AnyRouter): Rendered {
  return render(
    <Provider store={store}>
      <I18nextProvider i18n={i18n}>
        <RouterProvider router={router} />
      </I18nextProvider>
    </Provider>,
  );
}
