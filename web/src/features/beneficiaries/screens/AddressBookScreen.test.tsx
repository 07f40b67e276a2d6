// @vitest-environment jsdom
// A large address book: only the entries in view are drawn, a search finds an entry far down the
// list, and a pending entry opens its activation from the keyboard.
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, installFakeIpc } from '../../../test/fakeIpc';
import { renderRoute, stubLayout } from '../../../test/layout';
import { cleanup, keyDown, waitUntil } from '../../../test/render';
import { initialAuthState } from '../../../data/auth/authSlice';

vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('../../../app/router');

// Entry 7 is the only pending one.
const book = Array.from({ length: 300 }, (_, i) => ({
  id: i + 1,
  currency: 'btc',
  name: `Recipient ${String(i + 1).padStart(4, '0')}`,
  state: i === 6 ? 'pending' : 'active',
  data: { address: `bc1qaddress${String(i + 1).padStart(6, '0')}xyz` },
}));

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});

let restore: () => void;

beforeEach(() => {
  restore = stubLayout(64, 640);
  installFakeIpc(
    createFakeIpc({
      api_call: (args) => {
        const req = args.req as { path: string };
        if (req.path.includes('/account/beneficiaries')) return { status: 200, headers: {}, data: structuredClone(book) };
        return { status: 200, headers: {}, data: [] };
      },
    }),
  );
  setBridge(createDesktopBridge());
});

afterEach(() => {
  cleanup();
  restore();
});

describe('address book of many entries', () => {
  it('draws the entries in view, finds one far down by search and opens a pending one from the keyboard', async () => {
    const store = createAppStore({ auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', email: 'a@b.c' } } as never });
    const router = buildRouter(store, createMemoryHistory({ initialEntries: ['/address-book'] }));
    const { container } = await renderRoute(router, store, '[data-e2e^="ab-row-"]');
    const ids = () => [...container.querySelectorAll<HTMLElement>('[data-e2e^="ab-row-"]')].map((r) => r.dataset.e2e);
    expect(ids().length).toBeGreaterThan(5);
    expect(ids().length).toBeLessThan(40);
    expect(ids()).not.toContain('ab-row-290');

    const search = container.querySelector<HTMLInputElement>('[data-e2e="ab-search"]')!;
    const type = (value: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(search, value);
        search.dispatchEvent(new Event('input', { bubbles: true }));
      });
    type('0290');
    expect(ids()).toEqual(['ab-row-290']);
    type('');
    expect(ids()).toContain('ab-row-1');

    // The pending entry is listed after the active ones, under its section header.
    type('recipient 000');
    const pending = container.querySelector<HTMLElement>('[data-e2e="ab-row-7"]')!;
    expect(pending.dataset.state).toBe('pending');
    act(() => pending.focus());
    keyDown(pending, 'Enter');
    await waitUntil(() => !!document.querySelector('dialog[open]'));
    expect(document.querySelector('dialog[open]')?.textContent).toContain('Recipient 0007');
  }, 60_000); // 300 entries through the store's dev checks: over 20 s on a loaded 2-core machine
});
