// The route tree of the main window. Screens hang below the layout route.
import {
  createRootRouteWithContext,
  createRoute,
  createRouter,
  Outlet,
  redirect,
  type RouterHistory,
} from '@tanstack/react-router';
import type { ReactNode } from 'react';
import type { AppStore } from './store';

export interface RouterContext {
  store: AppStore;
}

export function buildRouter(store: AppStore, Home: () => ReactNode, history?: RouterHistory) {
  const rootRoute = createRootRouteWithContext<RouterContext>()({ component: Outlet });
  const appLayout = createRoute({ getParentRoute: () => rootRoute, id: 'app', component: Outlet });
  const homeRoute = createRoute({ getParentRoute: () => appLayout, path: '/', component: Home });
  // The windows load "index.html"; the app lives at "/".
  const entryRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: '/index.html',
    beforeLoad: () => {
      throw redirect({ to: '/', replace: true });
    },
  });
  const routeTree = rootRoute.addChildren([appLayout.addChildren([homeRoute]), entryRoute]);
  return createRouter({ routeTree, context: { store }, history, defaultNotFoundComponent: Home });
}

export type AppRouter = ReturnType<typeof buildRouter>;
