// What jsdom does not do for the windowed lists: it lays nothing out and reads no style sheets.
// Table rows get a height, and the document (or an element marked data-area) a visible height.
// Also the app at a route, for screen tests that need the router and the shell.
import type { AnyRouter } from '@tanstack/react-router';
import type { AppStore } from '../app/store';
import { renderApp } from './renderApp';
import { waitUntil } from './render';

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

// The app under `router`, once `ready` (a selector) is drawn. The lazily loaded screen and its
// first answers take seconds on a loaded machine; what is never drawn fails here by name.
export async function renderRoute(router: AnyRouter, store: AppStore, ready: string) {
  const view = renderApp(store, router);
  if (!(await waitUntil(() => !!view.container.querySelector(ready), 15_000))) {
    throw new Error(`nothing matches ${ready} at ${router.state.location.pathname}`);
  }
  return view;
}
