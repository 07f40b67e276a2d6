// @vitest-environment jsdom
// The convert form over balances that can or cannot be read, through the real store and router.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { i18n } from '../../../shared/i18n';
import { applySessionState } from '../../../data/auth/authSlice';
import { fetchWallets } from '../../../data/wallet/walletSlice';
import { createFakeIpc, installFakeIpc } from '../../../test/fakeIpc';
import { cleanup, settle, waitUntil } from '../../../test/render';
import { renderRoute } from '../../../test/layout';
import { ConvertScreen } from './ConvertScreen';

type Req = { path: string; body?: { json?: Record<string, string> } };

const currencies = [
  { id: 'usdt', name: 'Tether', type: 'coin', precision: 6, price: '1', position: 1, networks: [] },
  { id: 'trx', name: 'Tron', type: 'coin', precision: 6, price: '0.25', position: 2, networks: [] },
];
let balances: () => unknown;

beforeAll(async () => {
  await i18n.changeLanguage('en-EN');
});

beforeEach(() => {
  installFakeIpc(
    createFakeIpc({
      api_call: (args) => {
        const req = args.req as Req;
        if (req.path === '/peatio/account/balances') return balances();
        if (req.path === '/peatio/public/currencies') return { status: 200, data: currencies };
        if (req.path === '/convert/pairs') return { status: 200, data: { pairs: [{ from: 'usdt', to: 'trx', enabled: true, min_usd: '5' }], mode: 'live', ttl_s: 15 } };
        if (req.path === '/convert/quote') {
          return { status: 201, data: { quote_id: 'q1', from: 'usdt', to: 'trx', amount_in: req.body!.json!.amount_in, amount_out: '400', price: '4', ttl_s: 15, mode: 'live' } };
        }
        return { status: 200, data: req.path === '/convert/history' ? { conversions: [] } : [] };
      },
    }),
  );
  setBridge(createDesktopBridge());
});

afterEach(() => cleanup());

async function openConvert() {
  const store = createAppStore();
  store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'u1@vorlo.test', deviceRegistered: true, bioUnlock: false }));
  await store.dispatch(fetchWallets());
  const root = createRootRoute({ component: Outlet });
  const routeTree = root.addChildren([
    createRoute({ getParentRoute: () => root, path: '/convert', component: ConvertScreen }),
    createRoute({ getParentRoute: () => root, path: '/home', component: () => null }),
  ]);
  const router = createRouter({ routeTree, history: createMemoryHistory({ initialEntries: ['/convert'] }) });
  const view = await renderRoute(router, store, '[data-e2e="convert-screen"]');
  const text = (tag: string) => view.container.querySelector(`[data-e2e="${tag}"]`)?.textContent ?? null;
  const button = (tag: string) => view.container.querySelector<HTMLButtonElement>(`[data-e2e="${tag}"]`)!;
  return { store, text, button };
}

describe('the convert form and the balance', () => {
  it.each([
    // The balances endpoint fails (and no stream has told them): unknown, never 0.
    ['cannot be read', () => ({ kind: 'http', status: 500, codes: [] }), "Balance can't be read right now", null, false],
    ['is 85.2 USDT', () => ({ status: 200, data: [{ currency: 'usdt', balance: '85.2', locked: '0' }] }), 'Available 85.2 USDT', 'Insufficient balance', true],
  ])('when the balance %s, 100 USDT typed', async (_name, answer, available, below, maxOn) => {
    balances = () => {
      const a = answer();
      if ('kind' in a) throw a;
      return a;
    };
    const { store, text, button } = await openConvert();
    expect(store.getState().trade.amount).toBe('100');
    expect(text('cv-available')).toBe(available);
    if (below === null) expect(text('cv-below')).not.toMatch(/insufficient/i);
    else expect(text('cv-below')).toBe(below);
    expect(button('cv-max').disabled).toBe(!maxOn);
    // Only a known shortfall blocks: an unknown balance is the backend's to check.
    if (!maxOn) expect(await waitUntil(() => !button('cv-confirm').disabled)).toBe(true);
    else {
      await settle(500);
      expect(button('cv-confirm').disabled).toBe(true);
    }
  });
});
