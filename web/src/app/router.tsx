// The route tree of the main window: one router per store, with the store in the router context.
// Guards run before a route loads and only ever redirect.
import {
  createRootRouteWithContext,
  createRoute,
  createRouter,
  lazyRouteComponent,
  Outlet,
  redirect,
  stringifySearchWith,
  type RouteComponent,
  type RouterHistory,
} from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { AppStore } from './store';
import { guestOnlyTarget, requireAuthTarget, rootTarget } from './guards';
import { confirmationSearch } from '../shared/searchParams';
import { AREAS, areaLabel } from './areas';
import { AuthLayout } from './shell/AuthLayout';
import { BareLayout } from './shell/layouts';
import { useScreenChange } from './shell/screenFocus';
import {
  WelcomeScreen,
  LoginScreen,
  LoginOtpScreen,
  RegisterScreen,
  VerifyEmailScreen,
  EmailConfirmationScreen,
  SessionExpiredScreen,
  AccountDeletedScreen,
  PinUnlockScreen,
} from '../features/auth';

// The signed-in shell and the screens past sign-in load on first use: the signed-out window never
// parses them.
const AppShell = lazyRouteComponent(() => import('./shell/AppShell'), 'AppShell');
const DeviceRegisterScreen = lazyRouteComponent(() => import('../features/auth/screens/DeviceRegisterScreen'), 'DeviceRegisterScreen');

export interface RouterContext {
  store: AppStore;
}

interface GuardArgs {
  context: RouterContext;
}

function requireAuth({ context }: GuardArgs): void {
  const to = requireAuthTarget(context.store.getState().auth);
  if (to) throw redirect({ to, replace: true });
}

function guestOnly({ context }: GuardArgs): void {
  const to = guestOnlyTarget(context.store.getState().auth);
  if (to) throw redirect({ to, replace: true });
}

function UnlockRoute() {
  return <PinUnlockScreen mode="unlock" />;
}

function LockRoute() {
  return <PinUnlockScreen mode="lock" />;
}

// The root of every route: names the screen in the document title and moves the focus to it.
function ScreenRoot() {
  useScreenChange();
  return <Outlet />;
}

export function NotFound() {
  const { t } = useTranslation();
  return (
    <p className="not-found" data-e2e="not-found">
      {t('notFound.title')}
    </p>
  );
}

export function buildRouteTree() {
  const rootRoute = createRootRouteWithContext<RouterContext>()({ component: ScreenRoot });
  const indexRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: '/',
    beforeLoad: ({ context }) => {
      throw redirect({ to: rootTarget(context.store.getState().auth), replace: true });
    },
  });
  // The windows load "index.html"; the app lives at "/".
  const entryRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: '/index.html',
    beforeLoad: () => {
      throw redirect({ to: '/', replace: true });
    },
  });

  const authLayout = createRoute({ getParentRoute: () => rootRoute, id: 'auth', component: AuthLayout });
  // `title`: the text key naming the screen in the document title (none: the application's name).
  const auth = (path: string, component: RouteComponent, title: string, guard?: (args: GuardArgs) => void) =>
    createRoute({ getParentRoute: () => authLayout, path, component, beforeLoad: guard, staticData: { title } });
  const authRoutes = [
    auth('/welcome', WelcomeScreen, '', guestOnly),
    auth('/login', LoginScreen, 'auth.login.signInButton', guestOnly),
    auth('/login/otp', LoginOtpScreen, 'auth.otp.title', guestOnly),
    auth('/register', RegisterScreen, 'auth.register.title', guestOnly),
    auth('/verify-email', VerifyEmailScreen, 'auth.verify.title'),
    createRoute({
      getParentRoute: () => authLayout,
      path: '/accounts/confirmation',
      component: EmailConfirmationScreen,
      validateSearch: confirmationSearch,
      staticData: { title: 'auth.verify.title' },
    }),
    auth('/session-expired', SessionExpiredScreen, 'session.expired.title'),
    auth('/account-deleted', AccountDeletedScreen, 'account.deleted.title'),
  ];

  const bareLayout = createRoute({ getParentRoute: () => rootRoute, id: 'bare', component: BareLayout });
  const bareRoutes = [
    createRoute({
      getParentRoute: () => bareLayout,
      path: '/unlock',
      component: UnlockRoute,
      beforeLoad: guestOnly,
      staticData: { title: 'pin.unlock.title' },
    }),
    createRoute({ getParentRoute: () => bareLayout, path: '/lock', component: LockRoute, staticData: { title: 'desktop:lock.title' } }),
    createRoute({
      getParentRoute: () => bareLayout,
      path: '/device-register',
      component: DeviceRegisterScreen,
      beforeLoad: requireAuth,
      staticData: { title: 'desktop:device.nameTitle' },
    }),
  ];

  const appLayout = createRoute({
    getParentRoute: () => rootRoute,
    id: 'app',
    component: AppShell,
    beforeLoad: requireAuth,
  });
  const app = (path: string, component: RouteComponent, title: string, validateSearch?: (raw: Record<string, unknown>) => object) =>
    createRoute({ getParentRoute: () => appLayout, path, component, validateSearch, staticData: { title } });
  const appRoutes = AREAS.flatMap((area) =>
    area.routes.map((route) => app(route.path, route.screen, route.title ?? areaLabel(area), route.validateSearch)),
  );

  return rootRoute.addChildren([
    indexRoute,
    entryRoute,
    authLayout.addChildren(authRoutes),
    bareLayout.addChildren(bareRoutes),
    appLayout.addChildren(appRoutes),
  ]);
}

// Search values stay plain text (the router's default turns "100" into a number and "true" into a
// boolean); the first value of a repeated key wins.
function parsePlainSearch(searchStr: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of new URLSearchParams(searchStr)) if (!(key in out)) out[key] = value;
  return out;
}

export function buildRouter(store: AppStore, history?: RouterHistory) {
  return createRouter({
    routeTree: buildRouteTree(),
    context: { store },
    history,
    defaultPreload: false,
    defaultNotFoundComponent: NotFound,
    parseSearch: parsePlainSearch,
    stringifySearch: stringifySearchWith(JSON.stringify),
  });
}

export type AppRouter = ReturnType<typeof buildRouter>;
