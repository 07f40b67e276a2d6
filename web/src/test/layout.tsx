// What jsdom does not do for the windowed lists: it lays nothing out and reads no style sheets.
// Table rows get a height, and the document (or an element marked data-area) a visible height.
// Also the app at a route, for screen tests that need the router and the shell.
import { act } from 'react';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { RouterProvider, type AnyRouter } from '@tanstack/react-router';
import type { AppStore } from '../app/store';
import { i18n } from '../shared/i18n';
import { render, waitUntil } from './render';

export function stubLayout(rowPx: number, viewPx: number): () => void {
  Object.defineProperty(HTMLTableRowElement.prototype, 'offsetHeight', { configurable: true, get: () => rowPx });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this === document.documentElement || this.dataset.area !== undefined ? viewPx : 0;
    },
  });
  return () => {
    delete (HTMLTableRowElement.prototype as { offsetHeight?: number }).offsetHeight;
    delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  };
}

export const settle = async (ms = 0) => {
  await act(async () => {
    await new Promise((r) => setTimeout(r, ms));
  });
};

// The app under `router`, once `ready` (a selector) is drawn or after a few rounds.
export async function renderRoute(router: AnyRouter, store: AppStore, ready: string) {
  const view = render(
    <Provider store={store}>
      <I18nextProvider i18n={i18n}>
        <RouterProvider router={router} />
      </I18nextProvider>
    </Provider>,
  );
  await waitUntil(() => !!view.container.querySelector(ready));
  return view;
}
