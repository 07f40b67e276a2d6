// @vitest-environment jsdom
import type { ReactElement } from 'react';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setBridge } from '../../bridge/registry';
import { parseTraySnapshot } from '../../bridge/traySnapshot';
import type { DesktopBridge, SessionSnapshot, TraySnapshot } from '../../bridge/types';
import { cleanup, render, settle } from '../../test/render';

let Page: () => ReactElement;

const alice: SessionSnapshot = { status: 'active', uid: 'IDALICE', email: 'a@x.test', deviceRegistered: false, bioUnlock: false };
const balances = parseTraySnapshot({ total: 1234.5, code: 'USD', partial: false, unknown: false, at: Date.now(), assets: [] });

let listeners: Map<string, Set<(payload: unknown) => void>>;
let stored: TraySnapshot | null;
let session: SessionSnapshot;

function emit(event: string, payload: unknown) {
  act(() => listeners.get(event)?.forEach((fn) => fn(payload)));
}

beforeAll(async () => {
  const { i18n, registerDesktopTexts } = await import('../../shared/i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
  Page = (await import('./main')).TrayPopoverPage;
}, 60_000);

beforeEach(() => {
  listeners = new Map();
  stored = balances;
  session = alice;
  setBridge({
    tray: { getSnapshot: async () => stored, action: async () => null },
    auth: { sessionState: async () => session },
    on: (event: string, fn: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(fn);
      return () => listeners.get(event)?.delete(fn);
    },
  } as unknown as DesktopBridge);
});
afterEach(() => cleanup());

const total = (root: HTMLElement) => root.querySelector('[data-e2e="tray-total"]')?.textContent;

describe('tray popover page', () => {
  it('forgets the balances as soon as nobody is signed in, even while the core still answers them', async () => {
    const { container } = render(<Page />);
    await settle();
    expect(total(container)).toBe('••••');
    emit('session:changed', { ...alice, status: 'locked' });
    expect(total(container)).toBeUndefined();
    expect(container.querySelector('[data-e2e="tray-away"]')?.getAttribute('data-session')).toBe('locked');
    // The next signed-in session's snapshot is read again.
    emit('session:changed', { ...alice, uid: 'IDBOB' });
    await settle();
    expect(total(container)).toBe('••••');
  });
});

describe('tray popover page without a signed-in user', () => {
  const tags = (root: HTMLElement) => [...root.querySelectorAll('[data-e2e]')].map((el) => el.getAttribute('data-e2e'));

  it.each([
    ['signed out', { status: 'none', deviceRegistered: false, bioUnlock: false } as SessionSnapshot, 'Signed out', 'Open Vorlo Wallet to sign in'],
    ['locked', { ...alice, status: 'locked' } as SessionSnapshot, 'Locked', 'Open Vorlo Wallet to unlock'],
  ])('%s: says so, with only the way into the wallet, whatever snapshot the core still holds', async (_name, state, title, hint) => {
    session = state;
    const { container } = render(<Page />);
    await settle();
    expect(container.querySelector('.traypop__awaytitle')?.textContent).toBe(title);
    expect(container.querySelector('.traypop__awayhint')?.textContent).toBe(hint);
    // No total that reads as an empty account, no eye or its hint, no receive or lock.
    expect(tags(container)).toEqual(['tray-popover', 'tray-away', 'tray-open']);
    expect(container.textContent).not.toMatch(/Balances are hidden|No balances/);
  });

  it('a sign-in heard while the first answer is on its way wins over that answer', async () => {
    let answer!: (s: SessionSnapshot) => void;
    session = alice;
    setBridge({
      tray: { getSnapshot: async () => stored, action: async () => null },
      auth: { sessionState: () => new Promise<SessionSnapshot>((resolve) => (answer = resolve)) },
      on: (event: string, fn: (payload: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(fn);
        return () => listeners.get(event)?.delete(fn);
      },
    } as unknown as DesktopBridge);
    const { container } = render(<Page />);
    emit('session:changed', alice);
    await settle();
    act(() => answer({ status: 'none', deviceRegistered: false, bioUnlock: false }));
    await settle();
    expect(total(container)).toBe('••••');
  });
});
