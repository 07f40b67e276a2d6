// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../../test/fakeIpc';
import { cleanup, click, keyDown, settle, waitUntil } from '../../../test/render';
import { renderApp, settleRouter } from '../../../test/renderApp';
import { initialAuthState, type AuthState } from '../../../data/auth/authSlice';

vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('../../../app/router');

let ipc: FakeIpc;

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});

beforeEach(() => {
  ipc = createFakeIpc({ vault_registration: () => ({ deviceUid: 'D1', email: 'ayse@example.com' }), app_info: () => ({ deviceName: 'Host' }) });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

// Routers opened by the running test: their lazily loaded screens settle before the test ends.
let routers: ReturnType<typeof buildRouter>[] = [];
afterEach(async () => {
  for (const router of routers) await settleRouter(router);
  routers = [];
  cleanup();
});

async function open(path: string, auth: Partial<AuthState>) {
  const store = createAppStore({ auth: { ...initialAuthState, ...auth } });
  const router = buildRouter(store, createMemoryHistory({ initialEntries: [path] }));
  routers.push(router);
  const view = renderApp(store, router);
  await settle(20);
  await settleRouter(router);
  const q = (tag: string) => view.container.querySelector(`[data-e2e="${tag}"]`);
  return { store, router, view, q };
}

function typePin(pin: string) {
  for (const digit of pin) keyDown(window, digit);
}

describe('PIN unlock', () => {
  it("shows the attempts the core's count leaves, no number while it is unknown, and never sends while a sign-in runs", async () => {
    const wrong = { kind: 'http', status: 401, codes: ['identity.session.device.invalid_pin'] };
    // The core's count, as an earlier start of the application left it: three wrong PINs.
    let failures: number | null = 3;
    ipc.handlers.vault_registration = () => ({ deviceUid: 'D1', email: 'ayse@example.com', pinFailures: failures });
    const answers: { error: unknown; failures: number | null }[] = [
      { error: wrong, failures: 4 },
      { error: { kind: 'network', codes: [], message: 'connect' }, failures: null },
      { error: wrong, failures: null },
      ...[0, 1, 2, 3, 4].map((n) => ({ error: wrong, failures: n + 1 })),
    ];
    let release: (() => void) | null = null;
    ipc.handlers.auth_device_login = () =>
      new Promise((_resolve, reject) => {
        release = () => {
          const next = answers.shift()!;
          failures = next.failures;
          reject(next.error);
        };
      });
    const { q } = await open('/unlock', { deviceRegistered: true });
    expect(q('unlock-subtitle')?.textContent).toBe('Enter your PIN to continue · a•••@example.com');

    const attempt = async (pin: string) => {
      typePin(pin);
      await settle();
      release!();
      await settle();
    };
    typePin('111111');
    await settle();
    // A second PIN while the first is checked sends nothing.
    typePin('222222');
    await settle();
    expect(ipc.calls.filter(([cmd]) => cmd === 'auth_device_login')).toHaveLength(1);
    release!();
    await settle();
    expect(q('unlock-note')?.textContent).toBe('Incorrect PIN. · 1 attempt left');

    await attempt('111111');
    // The backend may have counted that PIN or not: the note says only that it could not be reached.
    expect(q('unlock-note')?.textContent).toBe("Can't reach the server right now. Check your connection and try again.");
    // After an answer that never came the backend's count is not known: no number.
    await attempt('111111');
    expect(q('unlock-note')?.textContent).toBe('Incorrect PIN.');
    const shown: string[] = [];
    for (let i = 0; i < 5; i++) {
      await attempt('111111');
      shown.push(q('unlock-note')?.textContent ?? '');
    }
    expect(shown.map((text) => text.replace('Incorrect PIN. · ', ''))).toEqual([
      '4 attempts left',
      '3 attempts left',
      '2 attempts left',
      '1 attempt left',
      '0 attempts left',
    ]);
    expect(ipc.calls.filter(([cmd]) => cmd === 'auth_device_login')).toHaveLength(8);
  });

  it.each([
    ['identity.session.device.revoked', '/login', 1300],
    ['identity.session.device.invalid_params', '/login', 1300],
    ['identity.session.deleted', '/account-deleted', 50],
  ])('%s leads to %s', async (code, target, wait) => {
    ipc.handlers.auth_device_login = () => {
      throw { kind: 'http', status: 401, codes: [code] };
    };
    const { q, router } = await open('/unlock', { deviceRegistered: true });
    typePin('123456');
    await settle(50);
    if (target === '/login') {
      expect(q('unlock-note')?.textContent).toBe('PIN login is disabled on this device. Please sign in with your password.');
      expect(router.state.location.pathname).toBe('/unlock');
    }
    await settle(wait);
    await waitUntil(() => router.state.location.pathname === target);
    expect(router.state.location.pathname).toBe(target);
  });
});

describe('screens for the keyboard and screen readers', () => {
  it('the lock screen is one main landmark; its PIN entry has the focus on open and the dots say how many digits are in', async () => {
    const { view } = await open('/lock', { deviceRegistered: true });
    expect(view.container.querySelectorAll('main')).toHaveLength(1);
    const dots = view.container.querySelector('.ui-pindots')!;
    expect(document.activeElement).toBe(dots);
    expect(dots.getAttribute('aria-label')).toBe('Enter your PIN · 0 of 6');
    typePin('123');
    expect(dots.getAttribute('aria-label')).toBe('Enter your PIN · 3 of 6');
    expect(document.title).toBe('Locked · Vorlo Wallet');
  });

  it('a screen change names the screen in the title and moves the focus to its heading, unless the screen focused a field', async () => {
    const { q, router } = await open('/account-deleted', {});
    expect(document.title).toBe('Your account has been deleted · Vorlo Wallet');
    const done = q('account-deleted-done') as HTMLButtonElement;
    done.focus();
    click(done);
    const heading = () => q('screen-welcome')?.querySelector('h1');
    await waitUntil(() => !!heading() && document.activeElement === heading());
    expect(router.state.location.pathname).toBe('/welcome');
    expect(document.title).toBe('Vorlo Wallet');
    expect(document.activeElement).toBe(heading());
    expect(document.activeElement?.getAttribute('tabindex')).toBe('-1');

    click(q('welcome-login')!);
    await waitUntil(() => !!q('login-email') && document.activeElement === q('login-email'));
    // The screen change's own focus move runs after the screen's effects: it must leave the field.
    await settle(20);
    expect(document.title).toBe('Sign in · Vorlo Wallet');
    expect(document.activeElement).toBe(q('login-email'));
  });
});

describe('one-time code sign-in', () => {
  it('the completing entry and the button send one sign-in; a wrong code empties the boxes', async () => {
    let answer: ((value: unknown) => void) | null = null;
    let fail: ((error: unknown) => void) | null = null;
    ipc.handlers.auth_login = () =>
      new Promise((resolve, reject) => {
        answer = resolve;
        fail = reject;
      });
    const { q, view, router, store } = await open('/login/otp', { tempEmail: 'a@b.co', tempPassword: 'Pw-12345', loginStep: 'otp' });
    const boxes = () => [...view.container.querySelectorAll<HTMLInputElement>('.ui-otp__box')];
    for (const [i, digit] of [...'123456'].entries()) keyDown(boxes()[i]!, digit);
    click(q('otp-verify')!);
    await settle();
    expect(ipc.calls.filter(([cmd]) => cmd === 'auth_login')).toHaveLength(1);

    fail!({ kind: 'http', status: 422, codes: ['identity.session.invalid_otp'] });
    await settle();
    expect(q('otp-error')?.textContent).toBe('Invalid verification code');
    expect(boxes().map((b) => b.value).join('')).toBe('');

    for (const [i, digit] of [...'654321'].entries()) keyDown(boxes()[i]!, digit);
    await settle();
    expect(ipc.calls.at(-1)).toEqual(['auth_login', { email: 'a@b.co', password: 'Pw-12345', otpCode: '654321' }]);
    answer!({ uid: 'U1', email: 'a@b.co', state: 'active', otp: true });
    await settle(20);
    await settleRouter(router);
    expect(router.state.location.pathname).toBe('/device-register');
    expect(store.getState().auth.tempPassword).toBeNull();
  });

  it('leaving the step forgets the kept password', async () => {
    const { q, router, store } = await open('/login/otp', { tempEmail: 'a@b.co', tempPassword: 'Pw-12345', loginStep: 'otp' });
    click(q('otp-back')!);
    await settle(20);
    await settleRouter(router);
    expect(router.state.location.pathname).toBe('/login');
    expect(store.getState().auth).toMatchObject({ tempEmail: null, tempPassword: null });
  });
});

describe('e-mail confirmation link', () => {
  it('opened while someone is signed in, it is not used until they sign out', async () => {
    const confirms: unknown[] = [];
    ipc.handlers.api_call = (args) => {
      confirms.push(args.req);
      return { status: 201, data: {}, headers: {} };
    };
    ipc.handlers.auth_logout = () => {
      ipc.emit('session:changed', { status: 'none', deviceRegistered: false, bioUnlock: false });
      return null;
    };
    const { q, store, view } = await open('/accounts/confirmation?confirmation_token=tok-of-another-1', {
      isAuthenticated: true,
      user: { uid: 'U1', email: 'demo@vorlo.test', csrf_token: '' },
    });
    const { subscribeSession } = await import('../../../app/bootstrap');
    const off = subscribeSession(store, createDesktopBridge());
    await settle();
    expect(q('screen-email-confirmation')?.getAttribute('data-state')).toBe('signedIn');
    expect(view.container.textContent).toContain("You're signed in as demo@vorlo.test.");
    expect(confirms).toHaveLength(0);

    click(q('confirmation-sign-out')!);
    await settle(20);
    expect(ipc.calls.some(([cmd]) => cmd === 'auth_logout')).toBe(true);
    await waitUntil(() => q('screen-email-confirmation')?.getAttribute('data-state') === 'success');
    expect(confirms).toEqual([expect.objectContaining({ path: '/barong/identity/users/email/confirm_code', body: { json: { token: 'tok-of-another-1' } } })]);
    off();
  });
});

describe('PIN set-up', () => {
  it('the code step can be left when the code cannot help (the device limit)', async () => {
    ipc.handlers.api_call = () => ({ status: 200, data: [], headers: {} });
    ipc.handlers.auth_device_register = (args) => {
      throw args.otpCode
        ? { kind: 'http', status: 422, codes: ['resource.device.limit_reached'], data: { errors: ['resource.device.limit_reached'] } }
        : { kind: 'http', status: 422, codes: ['resource.device.missing_otp_code'], data: { errors: ['resource.device.missing_otp_code'] } };
    };
    const { q, view, router } = await open('/device-register', {
      isAuthenticated: true,
      user: { uid: 'U1', email: 'a@b.co', csrf_token: '', otp: true },
    });
    click(q('device-name-continue')!);
    await settle();
    typePin('123456');
    await settle();
    typePin('123456');
    await settle(20);
    expect(q('screen-device-register')?.getAttribute('data-step')).toBe('otp');
    const boxes = () => [...view.container.querySelectorAll<HTMLInputElement>('.ui-otp__box')];
    for (const [i, digit] of [...'654321'].entries()) keyDown(boxes()[i]!, digit);
    await settle(20);
    expect(q('device-error')?.textContent).toBe('Device limit reached. Remove a device first.');
    const skip = q('device-skip') as HTMLButtonElement;
    expect(skip.disabled).toBe(false);
    click(skip);
    await waitUntil(() => router.state.location.pathname === '/home');
  });
});
