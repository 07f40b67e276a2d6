// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';

vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('./router');
import { createAppStore } from './store';
import { initialAuthState, type AuthState } from '../data/auth/authSlice';
import { confirmationSearch, convertResultSearch, sendResultSearch, sendSearch } from '../shared/searchParams';

type Auth = Partial<Pick<AuthState, 'isAuthenticated' | 'deviceRegistered' | 'emailPending'>>;

async function land(path: string, auth: Auth) {
  const user = auth.isAuthenticated ? { uid: 'U1', csrf_token: '' } : null;
  const store = createAppStore({ auth: { ...initialAuthState, ...auth, user } });
  const router = buildRouter(store, createMemoryHistory({ initialEntries: [path] }));
  await router.load();
  // A redirect starts a new navigation; wait until the router settles.
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  for (let i = 0; i < 20 && router.state.status !== 'idle'; i++) await new Promise((r) => setTimeout(r, 5));
  return { pathname: router.state.location.pathname, search: router.state.matches.at(-1)?.search };
}

const guest: Auth = { isAuthenticated: false, deviceRegistered: false };
const lockedDevice: Auth = { isAuthenticated: false, deviceRegistered: true };
const signedIn: Auth = { isAuthenticated: true, emailPending: false, deviceRegistered: false };
const pending: Auth = { isAuthenticated: true, emailPending: true };

describe('route guards and the root redirect', () => {
  it.each([
    ['/', guest, '/welcome'],
    ['/', lockedDevice, '/unlock'],
    ['/', signedIn, '/home'],
    ['/', pending, '/verify-email'],
    ['/index.html', lockedDevice, '/unlock'],
    ['/home', guest, '/login'],
    ['/home', lockedDevice, '/unlock'],
    ['/profile/devices', lockedDevice, '/unlock'],
    ['/send/btc', guest, '/login'],
    ['/device-register', guest, '/login'],
    ['/device-register', signedIn, '/device-register'],
    ['/unlock', signedIn, '/home'],
    ['/unlock', pending, '/unlock'],
    ['/login', signedIn, '/home'],
    ['/login', pending, '/login'],
    ['/welcome', guest, '/welcome'],
    ['/lock', signedIn, '/lock'],
    ['/lock', guest, '/lock'],
    ['/verify-email', guest, '/verify-email'],
    ['/session-expired', guest, '/session-expired'],
    ['/history/abc', signedIn, '/history/abc'],
  ] as const)('%s for %o lands on %s', async (path, auth, expected) => {
    expect((await land(path, auth)).pathname).toBe(expected);
  });

  it('keeps search values as text and runs the sanitisers', async () => {
    const loc = await land('/send/btc?amount=100&address=123456', signedIn);
    expect(loc.search).toEqual({ amount: '100', address: '123456' });
    const bad = await land('/send/btc?amount=1e3', signedIn);
    expect(bad.search?.amount).toBeUndefined();
    const result = await land('/send/result?saved=true&amount=1.5', signedIn);
    expect(result.search).toEqual({ saved: 'true', amount: '1.5' });
  });
});

describe('search sanitisers', () => {
  const long = 'x'.repeat(600);
  it.each([
    [sendSearch, { address: long, amount: '12.50' }, { address: 'x'.repeat(512), amount: '12.50' }],
    [sendSearch, { amount: '1,5' }, {}],
    [sendSearch, { amount: '-1' }, {}],
    [sendSearch, { amount: '1e3' }, {}],
    [sendSearch, { amount: '.5' }, {}],
    [sendSearch, { amount: 7 }, { amount: '7' }],
    [sendSearch, { address: ['a', 'b'], amount: { x: 1 } }, {}],
    [sendResultSearch, { amount: '1', status: long, other: 'x', note: 3 }, { amount: '1', status: 'x'.repeat(512) }],
    [convertResultSearch, { sent: '1 BTC', received: null, rate: '2' }, { sent: '1 BTC', rate: '2' }],
    [confirmationSearch, { confirmation_token: 'abc' }, { confirmation_token: 'abc' }],
    [confirmationSearch, { confirmation_token: 12 }, { confirmation_token: '' }],
    [confirmationSearch, {}, { confirmation_token: '' }],
  ] as const)('%o', (fn, raw, expected) => {
    expect((fn as (r: Record<string, unknown>) => unknown)(raw as Record<string, unknown>)).toEqual(expected);
  });
});

describe('screen titles', () => {
  it('every screen route names itself with a text of the bundles (the welcome screen with the application alone)', async () => {
    const { i18n, registerDesktopTexts } = await import('../shared/i18n');
    await registerDesktopTexts();
    await i18n.changeLanguage('en-EN');
    const router = buildRouter(createAppStore());
    const screens = Object.values(router.routesById).filter((route) => route.options.component && 'path' in route.options);
    expect(screens.length).toBe(31);
    const untitled = screens.filter((route) => {
      const title = route.options.staticData?.title;
      return typeof title !== 'string' || (title === '' ? (route.fullPath as string) !== '/welcome' : !i18n.exists(title));
    });
    expect(untitled.map((route) => route.fullPath)).toEqual([]);
  });
});
