// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createMemoryHistory, createRootRoute, createRouter } from '@tanstack/react-router';
import { createAppStore } from '../store';
import { i18n, registerDesktopTexts } from '../../shared/i18n';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc } from '../../test/fakeIpc';
import { cleanup } from '../../test/render';
import { renderApp } from '../../test/renderApp';
import { initialAuthState } from '../../data/auth/authSlice';
import { CommandPalette } from './CommandPalette';

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});
afterEach(cleanup);

describe('CommandPalette', () => {
  it('loads the address book itself, so "send 100 usdt ayşe" finds the entry on first use', async () => {
    const ayse = { id: 4, currency: 'usdt.trc20', name: 'Ayşe', state: 'active', data: { address: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8' } };
    const ipc = createFakeIpc({
      api_call: (args) => {
        const path = (args.req as { path: string }).path;
        return { status: 200, headers: {}, data: path.includes('beneficiaries') ? [ayse] : [] };
      },
    });
    installFakeIpc(ipc);
    setBridge(createDesktopBridge());
    const store = createAppStore({
      auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', csrf_token: '' } },
      currency: { currencies: [{ id: 'usdt', name: 'Tether', type: 'coin', networks: [] }] as never, status: 'ready', loading: false, error: null },
    });
    const router = createRouter({
      routeTree: createRootRoute({ component: () => <CommandPalette open onClose={() => undefined} /> }),
      history: createMemoryHistory({ initialEntries: ['/'] }),
    });
    const view = renderApp(store, router);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 50));
    });
    const asked = ipc.calls.filter(([c, a]) => c === 'api_call' && String((a.req as { path: string }).path).includes('beneficiaries'));
    expect(asked).toHaveLength(1);
    expect(store.getState().beneficiaries.beneficiaries).toEqual([ayse]);
    const input = view.container.querySelector('input')!;
    // The prompt may end in an ellipsis; its whole text stays the field's title and name.
    expect(input.title).toBe(input.placeholder);
    expect(input.getAttribute('aria-label')).toBe(input.placeholder);
    expect([...view.container.querySelectorAll('.palette__kbd')].map((k) => k.textContent)).toContain('Shift+H');
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, 'send 100 usdt ayşe');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(view.container.textContent).toContain('Saved: Ayşe');
  });
});
