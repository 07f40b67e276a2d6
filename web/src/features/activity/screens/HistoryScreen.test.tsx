// @vitest-environment jsdom
// The history of a long account in the app shell: only the rows in view are drawn, a row opens its
// detail from the keyboard, arrow keys walk the rows, "Load more" adds a page without building the
// loaded rows again, and the export still holds every loaded row of the filter.
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, installFakeIpc } from '../../../test/fakeIpc';
import { renderRoute, stubLayout } from '../../../test/layout';
import { settleRouter } from '../../../test/renderApp';
import { cleanup, click, keyDown, settle } from '../../../test/render';
import { initialAuthState } from '../../../data/auth/authSlice';
import { feedModelOf } from '../activityFeed';

vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('../../../app/router');

const TOTAL = 95;
const NOW = Date.now();
const rows = Array.from({ length: TOTAL }, (_, n) => ({
  id: n + 1,
  type: n % 4 === 0 ? 'withdraw' : 'deposit',
  currency: 'usdt',
  amount: String(n + 1),
  state: 'collected',
  txid: `tx${n + 1}`,
  created_at: new Date(NOW - n * 3 * 3_600_000).toISOString(),
}));
let saved: string | null;

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});

let restore: () => void;

beforeEach(() => {
  restore = stubLayout(60, 600);
  saved = null;
  installFakeIpc(
    createFakeIpc({
      api_call: (args) => {
        const req = args.req as { path: string; query?: Record<string, string> };
        if (req.path.includes('/account/transactions')) {
          const limit = Number(req.query?.limit ?? 30);
          const page = Number(req.query?.page ?? 1);
          return { status: 200, headers: {}, data: rows.slice((page - 1) * limit, page * limit) };
        }
        if (req.path.includes('/convert/history')) return { status: 200, headers: {}, data: { conversions: [] } };
        if (req.path.includes('/public/currencies')) {
          return { status: 200, headers: {}, data: [{ id: 'usdt', name: 'Tether', type: 'coin', precision: 6, price: '1', position: 1, networks: [] }] };
        }
        return { status: 200, headers: {}, data: [] };
      },
      export_file: (args) => {
        saved = String(args.content);
        return true;
      },
    }),
  );
  setBridge(createDesktopBridge());
});

afterEach(() => {
  cleanup();
  restore();
});

async function openHistory() {
  const store = createAppStore({ auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', email: 'a@b.c' } } as never });
  const router = buildRouter(store, createMemoryHistory({ initialEntries: ['/history'] }));
  const view = await renderRoute(router, store, '[data-e2e="history-row"]');
  const drawn = () => [...view.container.querySelectorAll<HTMLElement>('[data-e2e="history-row"]')];
  return { store, router, view, drawn };
}

describe('history of a long account', () => {
  it('draws the rows in view, opens one from the keyboard and walks the rows with the arrows', async () => {
    const { router, view, drawn } = await openHistory();
    const first = drawn();
    expect(first.length).toBeGreaterThan(5);
    expect(first.length).toBeLessThan(30);

    act(() => first[0]!.focus());
    keyDown(first[0]!, 'ArrowDown');
    expect((document.activeElement as HTMLElement).dataset.key).toBe(first[1]!.dataset.key);
    keyDown(document.activeElement!, 'Enter');
    await settle(20);
    await settleRouter(router);
    expect(decodeURIComponent(router.state.location.pathname)).toBe(`/history/${first[1]!.dataset.key}`);
    // Narrow window: the detail is in the dialog, with the row still the focused one behind it.
    expect(view.container.querySelector('dialog [data-e2e="tx-detail"]')?.getAttribute('data-key')).toBe(first[1]!.dataset.key);
  });

  it('adds a page with "Load more" and keeps what was built; the CSV holds every loaded row', async () => {
    const { store, view } = await openHistory();
    const model = () => feedModelOf(store.getState(), i18n.t.bind(i18n) as never, i18n.language, null);
    const before = model().items;
    expect(before).toHaveLength(30);
    click(view.container.querySelector('[data-e2e="history-more"]')!);
    await settle(20);
    const after = model().items;
    expect(after).toHaveLength(60);
    expect(after.slice(0, 30).every((item, i) => item === before[i])).toBe(true);

    click(view.container.querySelector('[data-e2e="history-export"]')!);
    await settle(20);
    expect(saved?.split('\n')).toHaveLength(61);
  });
});
