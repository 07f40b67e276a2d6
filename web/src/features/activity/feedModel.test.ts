// The shared feed model over a real store: built once per change of its inputs, incrementally
// when a page arrives, with the conversions joining page by page, and untouched by refreshes that
// bring the same answers.
import { describe, expect, it, vi } from 'vitest';
import type { TFunction } from 'i18next';
import { createAppStore } from '../../app/store';
import { fetchCurrencies } from '../../data/currency/currencySlice';
import { fetchHistory } from '../../data/convert/convertSlice';
import { fetchTransactions, type Transaction } from '../../data/transactions/transactionsSlice';
import { feedModelOf, feedViews } from './activityFeed';

const t = ((key: string) => key) as unknown as TFunction;
const HOUR = 3_600_000;
const NOW = Date.parse('2026-03-01T12:00:00Z');

// Row n is n hours old; the backend lists the newest first.
const tx = (n: number, extra: Partial<Transaction> = {}): Transaction => ({
  id: n,
  type: n % 3 === 0 ? 'withdraw' : 'deposit',
  currency: 'usdt',
  amount: String(n),
  state: 'collected',
  txid: `tx${n}`,
  created_at: new Date(NOW - n * HOUR).toISOString(),
  ...extra,
});
const rows = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => tx(from + i));
const conversion = (hoursAgo: number) => ({
  conversion_id: `cv${hoursAgo}`,
  from: 'usdt',
  to: 'btc',
  amount_in: '10',
  amount_out: '0.0001',
  state: 'done',
  created_at: Math.floor((NOW - hoursAgo * HOUR) / 1000),
});

function setup() {
  const store = createAppStore();
  const page = (n: number, data: Transaction[], keepLoaded = false) =>
    store.dispatch(
      fetchTransactions.fulfilled({ data, page: n, total: data.length, per_page: 30, total_pages: data.length === 30 ? n + 1 : n }, 'r', {
        limit: 30,
        page: n,
        keepLoaded,
      }),
    );
  const history = (list: unknown[]) => store.dispatch(fetchHistory.fulfilled(list as never, 'r'));
  const model = () => feedModelOf(store.getState(), t, 'en', null);
  return { store, page, history, model };
}

const conversionKeys = (items: { kind: string; key: string }[]) => items.filter((i) => i.kind === 'convert').map((i) => i.key);

describe('the feed model', () => {
  it('is shared until an input changes, and a new page builds only its own rows', () => {
    const { page, history, model } = setup();
    page(1, rows(0, 30));
    history([]);
    const first = model();
    expect(model()).toBe(first);
    expect(feedViews(first, 'deposit')).toBe(feedViews(model(), 'deposit'));
    expect(feedViews(first, 'all', 5)).toHaveLength(5);

    page(2, rows(30, 60));
    const second = model();
    expect(second).not.toBe(first);
    expect(second.items).toHaveLength(60);
    // The first page's items are the ones already built.
    expect(second.items.slice(0, 30).every((item, i) => item === first.items[i])).toBe(true);
    expect(second.items.map((i) => i.tx?.id)).toEqual(rows(0, 60).map((r) => r.id));
  });

  it('lets conversions join within the time the loaded rows cover, and all once every page is there', () => {
    const { store, page, history, model } = setup();
    // Before the first page is there, none.
    store.dispatch(fetchTransactions.pending('r', { limit: 30, page: 1 }));
    history([conversion(5), conversion(29.5), conversion(31), conversion(200)]);
    expect(model().items).toEqual([]);

    page(1, rows(0, 30));
    expect(conversionKeys(model().items)).toEqual(['convert:cv5']);
    page(2, rows(30, 60));
    expect(conversionKeys(model().items)).toEqual(['convert:cv5', 'convert:cv29.5', 'convert:cv31']);
    // The last page (shorter than a page): the rest of the conversions, older ones too.
    page(3, rows(60, 70));
    expect(conversionKeys(model().items)).toEqual(['convert:cv5', 'convert:cv29.5', 'convert:cv31', 'convert:cv200']);
    expect(model().items.at(-1)?.key).toBe('convert:cv200');
  });

  it('stays the same object when a refresh brings the same answers', () => {
    const { store, page, history, model } = setup();
    const currencies = [{ id: 'usdt', name: 'Tether', precision: 6, price: '1', position: 1, type: 'coin', networks: [] }];
    store.dispatch(fetchCurrencies.fulfilled(currencies as never, 'r'));
    page(1, rows(0, 30));
    page(2, rows(30, 60));
    history([conversion(5)]);
    const held = model();
    const loaded = store.getState().transactions.transactions;

    // A poll: the first page, the history and the currencies again, as fresh copies.
    page(1, structuredClone(rows(0, 30)), true);
    history([structuredClone(conversion(5))]);
    store.dispatch(fetchCurrencies.fulfilled(structuredClone(currencies) as never, 'r'));
    expect(store.getState().transactions.transactions).toBe(loaded);
    expect(model()).toBe(held);

    // One row changed and one new on top: only those are new objects.
    const fresh = [tx(-1), tx(0, { state: 'rejected' }), ...structuredClone(rows(1, 29))];
    page(1, fresh, true);
    const now = store.getState().transactions.transactions;
    expect(now).toHaveLength(61);
    expect(now[1]).not.toBe(loaded[0]);
    expect(now.slice(2).every((row, i) => row === loaded[i + 1])).toBe(true);
    const next = model();
    expect(next.items[1]?.status).toBe('failed');
    // Moved down one place: the item kept, under its new key.
    expect(next.items.find((i) => i.tx?.id === 40)?.key).toBe('deposit:usdt:tx40:41');
  });

  it('builds one date formatter per language and mode, not one per item', () => {
    const { page, history, model } = setup();
    const made = vi.spyOn(Intl, 'DateTimeFormat');
    page(1, rows(100, 130));
    history([]);
    const { items } = model();
    expect(items).toHaveLength(30);
    expect(made.mock.calls.length).toBeLessThanOrEqual(1);
  });
});
