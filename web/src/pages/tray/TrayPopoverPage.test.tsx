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
  setBridge({
    tray: { getSnapshot: async () => stored, action: async () => null },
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
    expect(total(container)).toBe('—');
    expect(container.querySelector('[data-e2e="tray-empty"]')).not.toBeNull();
    // The next signed-in session's snapshot is read again.
    emit('session:changed', { ...alice, uid: 'IDBOB' });
    await settle();
    expect(total(container)).toBe('••••');
  });
});
