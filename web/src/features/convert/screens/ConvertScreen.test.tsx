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
import { setStorageBackend } from '../../../shared/storage';
import { PENDING_ACCEPT_STORAGE_KEY } from '../../../data/convert/pendingAccept';
import { ConvertScreen } from './ConvertScreen';

type Req = { path: string; body?: { json?: Record<string, string> } };

const currencies = [
  { id: 'usdt', name: 'Tether', type: 'coin', precision: 6, price: '1', position: 1, networks: [] },
  { id: 'trx', name: 'Tron', type: 'coin', precision: 6, price: '0.25', position: 2, networks: [] },
];
let balances: () => unknown;
let kv: Map<string, string>;
// The core's file cannot be written (a full disk).
let kvRefuses: boolean;

beforeAll(async () => {
  await i18n.changeLanguage('en-EN');
});

beforeEach(() => {
  kv = new Map();
  kvRefuses = false;
  installFakeIpc(
    createFakeIpc({
      kv_get: (a) => kv.get(String(a.key)) ?? null,
      kv_set: (a) => {
        if (kvRefuses) throw { kind: 'bridge', message: 'No space left on device' };
        kv.set(String(a.key), String(a.value));
      },
      kv_remove: (a) => void kv.delete(String(a.key)),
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
  const bridge = createDesktopBridge();
  setBridge(bridge);
  setStorageBackend(bridge.kv);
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
  const all = (tag: string) => [...view.container.querySelectorAll<HTMLButtonElement | HTMLInputElement>(`[data-e2e="${tag}"]`)];
  return { store, text, button, all, view };
}

describe('the convert form and the balance', () => {
  it.each([
    // The balances endpoint fails (and no stream has told them): unknown, never 0.
    ['cannot be read', () => ({ kind: 'http', status: 500, codes: [] }), "Balance can't be read right now", null, false],
    ['is 85.2 USDT', () => ({ status: 200, data: [{ currency: 'usdt', balance: '85.2', locked: '0' }] }), 'Available 85.2\u00a0USDT', 'Insufficient balance', true],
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
    // Off, MAX points to why: the balance that can't be read, told as a warning.
    expect(button('cv-max').getAttribute('aria-describedby')).toBe(maxOn ? null : 'cv-unknown');
    if (!maxOn) expect(button('cv-max').title).toBe(available);
    // Only a known shortfall blocks: an unknown balance is the backend's to check.
    if (!maxOn) expect(await waitUntil(() => !button('cv-confirm').disabled)).toBe(true);
    else {
      await settle(500);
      expect(button('cv-confirm').disabled).toBe(true);
    }
  });
});

describe('the convert form held by an accept of unknown outcome', () => {
  it('gives way to the held conversion\'s terms, read-only: no amount, no validation, no quote placeholders', async () => {
    balances = () => ({ status: 200, data: [{ currency: 'usdt', balance: '5', locked: '0' }] });
    // An accept from before a reload whose answer never came, sent moments ago.
    const quote = { quote_id: 'q0', from: 'usdt', to: 'trx', amount_in: '20', amount_out: '79.5', price: '3.975', ttl_s: 15, mode: 'live' };
    kv.set(PENDING_ACCEPT_STORAGE_KEY, JSON.stringify({ U1: { quoteId: 'q0', acceptedAt: Date.now() - 5_000, quote } }));
    const { text, button, all, view } = await openConvert();
    expect(await waitUntil(() => text('cv-uncertain') !== null)).toBe(true);
    expect(await waitUntil(() => text('cv-sure-in') !== null)).toBe(true);
    expect(text('cv-sure-in')).toMatch(/^Your history may not list a new conversion yet; it's checked again automatically in 2\d\u00a0s\.$/);
    // The banner names the held conversion; the form below shows its terms, nothing to fill in.
    expect(text('cv-held')).toBe('You asked to convert 20\u00a0USDT → 79.5\u00a0TRX · Not confirmed yet');
    const terms = [...view.container.querySelectorAll('[data-e2e="cv-held-terms"] dd')].map((dd) => dd.textContent);
    expect(terms.slice(0, 3)).toEqual(['20\u00a0USDT', '79.5\u00a0TRX', '1\u00a0USDT = 3.975\u00a0TRX']);
    for (const tag of ['cv-amount', 'cv-max', 'cv-swap', 'cv-from', 'cv-to', 'cv-quick', 'cv-confirm', 'cv-below', 'cv-receive', 'cv-rate']) {
      expect(all(tag), tag).toEqual([]);
    }
    expect(view.container.textContent).not.toMatch(/Insufficient balance|…/);
    expect(button('cv-recheck').disabled).toBe(false);
  });

  it('"Check again" is seen to run, and a look that still can\'t tell says when it was tried', async () => {
    balances = () => ({ status: 200, data: [{ currency: 'usdt', balance: '500', locked: '0' }] });
    kv.set(PENDING_ACCEPT_STORAGE_KEY, JSON.stringify({ U1: { quoteId: 'q0', acceptedAt: Date.now() - 5_000, quote: null } }));
    const { text, button } = await openConvert();
    expect(await waitUntil(() => text('cv-uncertain') !== null)).toBe(true);
    expect(text('cv-held')).toMatch(/^Conversion of .+\.$/);
    expect(text('cv-recheck-tried')).toBeNull();
    button('cv-recheck').click();
    await settle(100);
    expect(button('cv-recheck').disabled).toBe(true);
    expect(text('cv-uncertain')).not.toBeNull();
    expect(await waitUntil(() => text('cv-recheck-tried') !== null)).toBe(true);
    expect(text('cv-recheck-tried')).toMatch(/^Still can't check — tried at \d\d:\d\d$/);
    expect(button('cv-recheck').disabled).toBe(false);
  });
});

describe('the convert confirmation', () => {
  it('names what the user is about to give, and a refusal closes it with the reason on the screen until the next review', async () => {
    balances = () => ({ status: 200, data: [{ currency: 'usdt', balance: '500', locked: '0' }] });
    const { text, button, view } = await openConvert();
    expect(await waitUntil(() => !button('cv-confirm').disabled)).toBe(true);
    button('cv-confirm').click();
    await settle(0);
    const dialog = () => view.container.querySelector('dialog[open]') ?? document.querySelector('dialog[open]');
    expect(dialog()).not.toBeNull();
    const rows = [...dialog()!.querySelectorAll('dt')].map((dt) => dt.textContent);
    expect(rows[0]).toBe('You give');
    expect(text('cv-give')).toBe('100\u00a0USDT');

    // The record of the accept cannot be kept: nothing goes out, and the dialog does not stand
    // counting its price down beside the reason.
    kvRefuses = true;
    button('cv-accept').click();
    expect(await waitUntil(() => text('cv-outcome') !== null)).toBe(true);
    expect(text('cv-outcome')).toBe("This computer couldn't save a record of this conversion, so nothing was converted. Check the free disk space and try again.");
    expect(dialog()).toBeNull();
    await settle(7_000);
    expect(text('cv-outcome')).not.toBeNull();

    kvRefuses = false;
    expect(await waitUntil(() => !button('cv-confirm').disabled)).toBe(true);
    button('cv-confirm').click();
    await settle(0);
    expect(text('cv-outcome')).toBeNull();
  });
});
