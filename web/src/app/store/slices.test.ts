import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import type { UnknownAction } from '@reduxjs/toolkit';
import { answerDropped, createAppStore, type RootState } from '.';
import { loginUser } from '../../data/auth/authSlice';
import { fetchBeneficiaries } from '../../data/beneficiaries/beneficiariesSlice';
import { fetchPublicConfig } from '../../data/config/configSlice';
import { clearQuote, fetchHistory, fetchPairs, requestQuote } from '../../data/convert/convertSlice';
import { fetchDevices } from '../../data/devices/devicesSlice';
import { fetchUserProfile } from '../../data/profile/profileSlice';
import { generateQRCode } from '../../data/twofa/twofaSlice';
import { submitWithdraw } from '../../features/withdraw/withdrawSlice';
import { fetchWallets, generateDepositAddress, updateBalances, updateDepositAddress } from '../../data/wallet/walletSlice';
import { coinCurrencies, normalizeCurrency } from '../../data/wallet/records';
import { fetchCurrencies } from '../../data/currency/currencySlice';
import {
  fetchCoinTransactions,
  fetchTransactions,
  selectCoinTransactions,
  transactionsUrl,
} from '../../data/transactions/transactionsSlice';
import { pushRecent } from '../../data/preferences/preferences';
import { setDisplayCurrency, setTheme, setWalletFilters, setNotifPref } from '../../data/preferences/preferencesSlice';
import { fetchFeatures, parseFeatureFlags } from '../../data/features/featuresSlice';
import { fetchFx, parseFxRates } from '../../data/rates/ratesSlice';
import { setStorageBackend, STORAGE_KEYS } from '../../shared/storage';

let ipc: FakeIpc;
let routes: Record<string, (req: { query?: Record<string, unknown> }) => unknown>;

beforeEach(() => {
  routes = {};
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as { method: string; path: string; query?: Record<string, unknown> };
      const route = routes[`${req.method} ${req.path}`];
      if (!route) throw { kind: 'http', status: 404, codes: [] };
      return { status: 200, headers: {}, data: route(req) };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

const usdt = {
  id: 'usdt',
  name: null,
  price: '1',
  type: 'coin',
  precision: 6,
  position: 2,
  icon_url: 'usdt.png',
  withdraw_fee: '1',
  networks: [{ blockchain_key: 'tron', network_currency: { id: 'usdt.trc20', name: ' ', icon_url: '', precision: 6, withdraw_fee: '1' } }],
};
const btc = { id: 'btc', name: 'Bitcoin', price: '60000', type: 'coin', precision: 8, position: 1, icon_url: null, networks: [] };

describe('wallet/fetchWallets', () => {
  it('joins balances to currencies and completes the network currencies', async () => {
    routes['GET /peatio/public/currencies'] = () => [usdt, btc, { id: 'bad' }];
    routes['GET /peatio/account/balances'] = () => [{ currency: 'usdt.trc20', balance: '5', locked: '1', deposit_address: null }];
    const store = createAppStore();
    await store.dispatch(fetchWallets());
    const { wallets, balancesUnknown, error } = store.getState().wallet;
    expect(error).toBeNull();
    expect(balancesUnknown).toBe(false);
    expect(wallets.map((w) => [w.currency, w.name, w.balance, w.locked])).toEqual([
      ['usdt', 'Tether', '0.0', '0.0'],
      ['btc', 'Bitcoin', '0.0', '0.0'],
    ]);
    expect(wallets[0]!.networks[0]!.network_currency).toMatchObject({
      id: 'usdt.trc20',
      currency: 'usdt.trc20',
      name: 'Tether',
      iconUrl: 'usdt.png',
      balance: '5',
      locked: '1',
      deposit_address: null,
      fee: '1',
      fixed: 6,
    });
  });

  it('keeps shown wallets when balances fail, and stores zero balances on an empty list', async () => {
    routes['GET /peatio/public/currencies'] = () => [btc];
    routes['GET /peatio/account/balances'] = () => [{ currency: 'btc', balance: '2', locked: '0' }];
    const store = createAppStore();
    await store.dispatch(fetchWallets());
    delete routes['GET /peatio/account/balances'];
    await store.dispatch(fetchWallets());
    expect(store.getState().wallet).toMatchObject({ error: 'balances_unavailable', balancesUnknown: false });
    expect(store.getState().wallet.wallets[0]!.balance).toBe('2');

    const fresh = createAppStore();
    await fresh.dispatch(fetchWallets());
    expect(fresh.getState().wallet).toMatchObject({ error: null, balancesUnknown: true, lastUpdated: null });
    expect(fresh.getState().wallet.wallets[0]!.balance).toBe('0.0');
  });

  // The balances answers held back until released, in any order.
  function heldBalances() {
    const waiting: ((rows: unknown[]) => void)[] = [];
    const api = ipc.handlers.api_call!;
    ipc.handlers.api_call = async (args) => {
      const req = args.req as { path: string };
      if (req.path !== '/peatio/account/balances') return api(args);
      const rows = await new Promise<unknown[]>((resolve) => waiting.push(resolve));
      return { status: 200, headers: {}, data: rows };
    };
    return async (n: number) => {
      for (let i = 0; i < 50 && waiting.length < n; i += 1) await Promise.resolve();
      return waiting;
    };
  }
  const btcRow = (balance: string, locked: string) => [{ currency: 'btc', balance, locked }];

  it('an answer asked earlier never replaces one asked later, in whatever order they arrive', async () => {
    routes['GET /peatio/public/currencies'] = () => [btc];
    const asked = heldBalances();
    const store = createAppStore();
    // Before the send, and after it: the later answer comes first.
    const before = store.dispatch(fetchWallets());
    const after = store.dispatch(fetchWallets());
    const [first, second] = await asked(2);
    second(btcRow('0.5', '0.5'));
    await after;
    first(btcRow('1', '0'));
    await before;
    expect(store.getState().wallet.wallets[0]).toMatchObject({ balance: '0.5', locked: '0.5' });
    expect(store.getState().wallet.status).toBe('ready');
  });

  it('a push that arrived while an answer was on its way is not taken over it: asked again, the newer answer stands', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(Date.parse('2026-12-16T10:00:00Z'));
      routes['GET /peatio/public/currencies'] = () => [btc];
      const asked = heldBalances();
      const store = createAppStore();
      const done = store.dispatch(fetchWallets());
      const [answer] = await asked(1);
      // The stream delivers a push made before the backend read the balances for the answer.
      vi.setSystemTime(Date.parse('2026-12-16T10:00:00.100Z'));
      store.dispatch(updateBalances({ btc: { balance: '0.7', locked: '0.3' } }));
      vi.setSystemTime(Date.parse('2026-12-16T10:00:00.200Z'));
      answer(btcRow('0.5', '0.5'));
      await done;
      // Which is newer can't be told yet: the push stands until the balances are asked once more.
      expect(store.getState().wallet.wallets[0]).toMatchObject({ balance: '0.7', locked: '0.3' });
      await vi.waitFor(() => expect(ipc.calls.filter(([, a]) => (a.req as { path?: string })?.path === '/peatio/account/balances')).toHaveLength(2));
      const [, again] = await asked(2);
      again(btcRow('0.5', '0.5'));
      await vi.waitFor(() => expect(store.getState().wallet.wallets[0]).toMatchObject({ balance: '0.5', locked: '0.5' }));
      // A push after the answer was asked for stays newer than it.
      const next = store.dispatch(fetchWallets());
      const [, , third] = await asked(3);
      vi.setSystemTime(Date.parse('2026-12-16T10:00:01Z'));
      third(btcRow('0.5', '0.5'));
      await next;
      store.dispatch(updateBalances({ btc: { balance: '0.2', locked: '0.8' } }));
      expect(store.getState().wallet.wallets[0]).toMatchObject({ balance: '0.2', locked: '0.8' });
    } finally {
      vi.useRealTimers();
    }
  });

  it('rejects when the currencies fail', async () => {
    routes['GET /peatio/account/balances'] = () => [];
    const store = createAppStore();
    await store.dispatch(fetchWallets());
    expect(store.getState().wallet).toMatchObject({ error: 'Failed to fetch currencies data', loading: false });
  });

  it('places deposit addresses on wallets and network currencies', async () => {
    routes['GET /peatio/public/currencies'] = () => [usdt];
    routes['GET /peatio/account/balances'] = () => [];
    routes['GET /peatio/account/deposit_address/usdt.trc20'] = () => ({
      currencies: ['usdt.trc20', 'usdt'],
      address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE',
      state: 'active',
    });
    const store = createAppStore();
    await store.dispatch(fetchWallets());
    await store.dispatch(generateDepositAddress({ currency: 'usdt.trc20' }));
    const wallet = store.getState().wallet.wallets[0]!;
    expect(wallet.deposit_address?.address).toBe('TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE');
    expect(wallet.networks[0]!.network_currency?.deposit_address?.address).toBe('TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE');
    store.dispatch(updateDepositAddress({ address: 'TNEW0000000000000000000000000000', currencies: ['usdt.trc20'] }));
    expect(store.getState().wallet.wallets[0]!.networks[0]!.network_currency?.deposit_address).toEqual({
      address: 'TNEW0000000000000000000000000000',
      state: 'active',
      currencies: ['usdt.trc20'],
    });
    routes['GET /peatio/account/deposit_address/btc'] = () => ({ address: 1 });
    expect((await store.dispatch(generateDepositAddress({ currency: 'btc' }))).payload).toBe('Invalid deposit address response');
  });
});

describe('currencies', () => {
  it('names, sorts and lists network currencies', async () => {
    expect(normalizeCurrency({ ...btc, id: 'usdt.trc20', name: null } as never).name).toBe('Tether');
    expect(normalizeCurrency({ ...btc, id: 'abc', name: '  ' } as never).name).toBe('ABC');
    expect(coinCurrencies('USDT.erc20', usdt as never)).toEqual(['usdt', 'usdt.trc20']);
    routes['GET /peatio/public/currencies'] = () => [usdt, btc];
    const store = createAppStore();
    await store.dispatch(fetchCurrencies());
    expect(store.getState().currency.currencies.map((c) => c.id)).toEqual(['btc', 'usdt']);
    routes['GET /peatio/public/currencies'] = () => ({ not: 'a list' });
    await store.dispatch(fetchCurrencies());
    expect(store.getState().currency.error).toBe('API response is not an array');
  });
});

describe('the refresh set', () => {
  it('asks for the currency list once for the currencies and the wallets, and again on its next run', async () => {
    routes['GET /peatio/public/currencies'] = () => [usdt, btc];
    routes['GET /peatio/account/balances'] = () => [{ currency: 'btc', balance: '2', locked: '0', deposit_address: null }];
    const store = createAppStore();
    const asked = () => ipc.calls.filter(([cmd, args]) => cmd === 'api_call' && (args.req as { path: string }).path === '/peatio/public/currencies').length;
    for (const run of [1, 2]) {
      await Promise.all([store.dispatch(fetchCurrencies()), store.dispatch(fetchWallets())]);
      expect(asked()).toBe(run);
      expect(store.getState().currency.currencies.map((c) => c.id)).toEqual(['btc', 'usdt']);
      expect(store.getState().wallet.wallets.map((w) => [w.currency, w.balance])).toEqual([
        ['usdt', '0.0'],
        ['btc', '2'],
      ]);
    }
    // A failed list fails both, and the next run asks again.
    routes['GET /peatio/public/currencies'] = () => ({ not: 'a list' });
    await Promise.all([store.dispatch(fetchCurrencies()), store.dispatch(fetchWallets())]);
    expect(asked()).toBe(3);
    expect(store.getState().currency.error).toBe('API response is not an array');
    expect(store.getState().wallet.error).toBe('Failed to fetch currencies data');
  });
});

describe('transactions', () => {
  const rows = (n: number, prefix = 't') =>
    Array.from({ length: n }, (_, i) => ({ type: 'Deposit', currency: 'btc', txid: `${prefix}${i}`, created_at: `2024-01-0${(i % 9) + 1}T00:00:00Z` }));

  it('builds the url in a fixed order', () => {
    expect(transactionsUrl({ page: 2, limit: 5, currency: 'btc', txid: '' })).toBe('/peatio/account/transactions?currency=btc&limit=5&page=2');
    expect(transactionsUrl()).toBe('/peatio/account/transactions');
  });

  it('reports one more page only for a full page', async () => {
    const store = createAppStore();
    routes['GET /peatio/account/transactions'] = () => rows(3);
    await store.dispatch(fetchTransactions({ limit: 3, page: 1 }));
    expect(store.getState().transactions.pagination).toEqual({ currentPage: 1, totalPages: 2, hasMore: true });
    routes['GET /peatio/account/transactions'] = () => rows(2, 'u');
    await store.dispatch(fetchTransactions({ limit: 3, page: 2 }));
    expect(store.getState().transactions.pagination).toEqual({ currentPage: 2, totalPages: 2, hasMore: false });
    expect(store.getState().transactions.transactions).toHaveLength(5);
    await store.dispatch(fetchTransactions({ limit: 3, page: 1 }));
    expect(store.getState().transactions.transactions).toHaveLength(2);
  });

  it('a first-page reload that keeps the loaded pages merges into them, unless more than a page is new', async () => {
    const store = createAppStore();
    let all: Record<string, unknown>[] = rows(9, 'o');
    routes['GET /peatio/account/transactions'] = (req) => {
      const limit = Number(req.query?.limit);
      const page = Number(req.query?.page);
      return all.slice((page - 1) * limit, page * limit);
    };
    const ids = () => store.getState().transactions.transactions.map((r) => r.txid);
    for (const page of [1, 2]) await store.dispatch(fetchTransactions({ limit: 3, page }));
    expect(ids()).toEqual(['o0', 'o1', 'o2', 'o3', 'o4', 'o5']);

    // Two new rows and o0 changed: the reload keeps pages 1 and 2 and where page 3 starts.
    all = [...rows(2, 'n'), { ...all[0]!, state: 'done' }, ...all.slice(1)];
    await store.dispatch(fetchTransactions({ limit: 3, page: 1, keepLoaded: true }));
    expect(ids()).toEqual(['n0', 'n1', 'o0', 'o1', 'o2', 'o3', 'o4', 'o5']);
    expect(store.getState().transactions.transactions[2]).toMatchObject({ txid: 'o0', state: 'done' });
    expect(store.getState().transactions.pagination).toEqual({ currentPage: 2, totalPages: 3, hasMore: true });
    // Page 3 now starts two rows earlier; those two are not listed twice.
    await store.dispatch(fetchTransactions({ limit: 3, page: 3 }));
    expect(ids()).toEqual(['n0', 'n1', 'o0', 'o1', 'o2', 'o3', 'o4', 'o5', 'o6']);

    // A full page of new rows meets nothing loaded: the list starts over rather than keep a gap.
    all = [...rows(3, 'm'), ...all];
    await store.dispatch(fetchTransactions({ limit: 3, page: 1, keepLoaded: true }));
    expect(ids()).toEqual(['m0', 'm1', 'm2']);
    expect(store.getState().transactions.pagination).toEqual({ currentPage: 1, totalPages: 2, hasMore: true });
    expect(ipc.calls.every(([, a]) => !JSON.stringify(a).includes('keepLoaded'))).toBe(true);
  });

  it('merges per-coin fetches, reports failed ids and keeps only the latest request', async () => {
    routes['GET /peatio/account/transactions'] = (req) => {
      if (req.query?.currency === 'usdt.erc20') throw { kind: 'http', status: 500, codes: [] };
      if (req.query?.currency === 'usdt') return [{ type: 'Deposit', currency: 'usdt', txid: 'a', created_at: '2024-01-01T00:00:00Z' }];
      return [
        { type: 'deposit', currency: 'usdt', txid: 'a', created_at: '2024-01-01T00:00:00Z' },
        { type: 'withdraw', currency: 'usdt.trc20', id: 9, created_at: '2024-02-01T00:00:00Z' },
        { type: 'withdraw', currency: 'usdt.trc20', id: 10, created_at: 'garbage' },
      ];
    };
    const store = createAppStore();
    const first = store.dispatch(fetchCoinTransactions({ parent: 'USDT', currencies: ['usdt.trc20', 'USDT.ERC20', 'usdt'] }));
    const second = store.dispatch(fetchCoinTransactions({ parent: 'usdt', currencies: ['usdt.trc20'] }));
    expect(selectCoinTransactions(store.getState(), 'usdt.trc20').loading).toBe(true);
    await Promise.all([first, second]);
    const cache = selectCoinTransactions(store.getState(), 'usdt');
    expect(cache.failed).toBeUndefined();
    expect(cache.items.map((r) => r.txid ?? r.id)).toEqual([9, 'a', 10]);
    await store.dispatch(fetchCoinTransactions({ parent: 'usdt', currencies: ['usdt.erc20'] }));
    expect(selectCoinTransactions(store.getState(), 'usdt').failed).toEqual(['usdt.erc20']);
    expect(selectCoinTransactions(store.getState(), 'eth')).toEqual({ items: [], loading: false, error: null });
  });
});

describe('preferences reducers and parsers', () => {
  it('ignores values outside their lists', () => {
    const store = createAppStore();
    store.dispatch(setDisplayCurrency('GBP'));
    store.dispatch(setTheme('blue'));
    store.dispatch(setWalletFilters({ hideZero: 'yes', favoritesOnly: true }));
    store.dispatch(setNotifPref({ key: 'promo', value: 1 }));
    expect(store.getState().preferences).toMatchObject({
      displayCurrency: 'USD',
      theme: 'light',
      walletHideZero: false,
      walletFavoritesOnly: true,
      notifPrefs: { tx: true, price: true, earn: true, promo: true },
    });
  });

  it('pushRecent moves the id first, lower-cased, at most five', () => {
    expect(pushRecent(['a', 'b', 'c', 'd', 'e'], 'C')).toEqual(['c', 'a', 'b', 'd', 'e']);
    expect(pushRecent(['a', 'b', 'c', 'd', 'e'], 'f')).toEqual(['f', 'a', 'b', 'c', 'd']);
  });

  it('parses feature flags and fx rates defensively', () => {
    expect(parseFeatureFlags({ features: { earn: true, card: 'yes', notifications: false, other: true } })).toEqual({
      earn: true,
      notifications: false,
    });
    expect(parseFeatureFlags(null)).toEqual({});
    expect(parseFxRates({ rates: { eur: 0.9, TRY: 32, usd: 5 }, stale: true })).toEqual({ fx: { USD: 1, EUR: 0.9, TRY: 32 }, stale: true });
    expect(parseFxRates({ rates: { EUR: -1, try: Infinity } })).toEqual({ fx: { USD: 1 }, stale: false });
  });
});

describe('a loading slice keeps one status and its old flag follows it', () => {
  type Thunk = { pending: AnyCreator; fulfilled: AnyCreator; rejected: AnyCreator };
  type AnyCreator = (...args: never[]) => UnknownAction;
  const run = (thunk: Thunk, arg: unknown, payload: unknown, requestId: string) => ({
    pending: (thunk.pending as unknown as (id: string, arg: unknown) => UnknownAction)(requestId, arg),
    fulfilled: (thunk.fulfilled as unknown as (p: unknown, id: string, arg: unknown) => UnknownAction)(payload, requestId, arg),
    rejected: (thunk.rejected as unknown as (e: unknown, id: string, arg: unknown, p: unknown) => UnknownAction)(null, requestId, arg, 'boom'),
  });
  const LOAD = { pending: 'loading', done: 'ready' };
  const cases: [string, keyof RootState, string, string, Thunk, unknown, unknown, { pending: string; done: string }][] = [
    ['currency', 'currency', 'status', 'loading', fetchCurrencies, undefined, [], LOAD],
    ['config', 'config', 'status', 'loading', fetchPublicConfig, undefined, { a: 1 }, LOAD],
    ['profile', 'profile', 'status', 'isLoading', fetchUserProfile, undefined, { uid: 'U' }, LOAD],
    ['devices', 'devices', 'status', 'isLoading', fetchDevices, undefined, [], LOAD],
    ['twofa', 'twofa', 'status', 'isLoading', generateQRCode, undefined, { barcode: 'b', url: 'otpauth://totp/x?secret=S' }, LOAD],
    ['wallet', 'wallet', 'status', 'loading', fetchWallets, undefined, { wallets: [], balancesUnknown: false }, LOAD],
    ['transactions', 'transactions', 'status', 'loading', fetchTransactions, undefined, { data: [], page: 1, total_pages: 1 }, LOAD],
    ['beneficiaries', 'beneficiaries', 'status', 'loading', fetchBeneficiaries, {}, [], LOAD],
    ['convert pairs', 'convert', 'pairsStatus', 'pairsLoading', fetchPairs, undefined, { pairs: [], mode: 'live', ttl_s: 15 }, LOAD],
    ['convert quote', 'convert', 'quoteStatus', 'quoteLoading', requestQuote, { from: 'usdt', to: 'trx' }, { quote: { quote_id: 'q', mode: 'live', ttl_s: 15 }, receivedAtMs: 0 }, LOAD],
    ['convert history', 'convert', 'historyStatus', 'historyLoading', fetchHistory, undefined, [], LOAD],
    ['auth', 'auth', 'status', 'isLoading', loginUser, { email: 'a@b.c', password: 'p' }, { requiresOTP: true, user: { uid: 'U' }, credentials: { email: 'a@b.c', password: 'p' } }, { pending: 'pending', done: 'done' }],
  ];

  it.each(cases)('%s', (_, key, statusKey, flagKey, thunk, arg, payload, names) => {
    const store = createAppStore();
    const slice = () => store.getState()[key] as unknown as Record<string, unknown>;
    expect(slice()).toMatchObject({ [statusKey]: 'idle', [flagKey]: false });
    const first = run(thunk, arg, payload, 'r1');
    store.dispatch(first.pending);
    expect(slice()).toMatchObject({ [statusKey]: names.pending, [flagKey]: true });
    store.dispatch(first.fulfilled);
    expect(slice()).toMatchObject({ [statusKey]: names.done, [flagKey]: false });
    const second = run(thunk, arg, payload, 'r2');
    store.dispatch(second.pending);
    store.dispatch(second.rejected);
    expect(slice()).toMatchObject({ [statusKey]: 'failed', [flagKey]: false });
  });

  // The refresh set and the feed's poller reload what is held: those loads leave the slice as it
  // is, so an answer that brings the same data changes nothing. A first load, a load after a
  // failure and a further page of the history still show that they are loading.
  const KEEP = { data: [], page: 1, total_pages: 1 };
  const refreshes: [string, keyof RootState, string, string, Thunk, unknown, unknown, 'ready' | 'loading'][] = [
    ['currencies', 'currency', 'status', 'loading', fetchCurrencies, undefined, [], 'ready'],
    ['wallets', 'wallet', 'status', 'loading', fetchWallets, undefined, { wallets: [], balancesUnknown: false }, 'ready'],
    ['convert pairs', 'convert', 'pairsStatus', 'pairsLoading', fetchPairs, undefined, { pairs: [], mode: 'live', ttl_s: 15 }, 'ready'],
    ['convert history', 'convert', 'historyStatus', 'historyLoading', fetchHistory, undefined, [], 'ready'],
    ['the feed\'s first page', 'transactions', 'status', 'loading', fetchTransactions, { page: 1, keepLoaded: true }, KEEP, 'ready'],
    ['a first page that replaces the list', 'transactions', 'status', 'loading', fetchTransactions, { page: 1 }, KEEP, 'loading'],
    ['a further page', 'transactions', 'status', 'loading', fetchTransactions, { page: 2, keepLoaded: true }, KEEP, 'loading'],
  ];

  it.each(refreshes)('a reload of %s once loaded', (_, key, statusKey, flagKey, thunk, arg, payload, during) => {
    const store = createAppStore();
    const slice = () => store.getState()[key] as unknown as Record<string, unknown>;
    const first = run(thunk, arg, payload, 'r1');
    store.dispatch(first.pending);
    expect(slice()).toMatchObject({ [statusKey]: 'loading', [flagKey]: true });
    store.dispatch(first.fulfilled);
    const held = slice();
    store.dispatch(run(thunk, arg, payload, 'r2').pending);
    expect(slice()).toMatchObject({ [statusKey]: during, [flagKey]: during === 'loading' });
    if (during === 'ready') expect(slice()).toBe(held);
    store.dispatch(run(thunk, arg, payload, 'r3').rejected);
    store.dispatch(run(thunk, arg, payload, 'r4').pending);
    expect(slice()).toMatchObject({ [statusKey]: 'loading', [flagKey]: true });
  });

  it('the address book stays loading until its last request is answered, and a dropped answer settles it', () => {
    const store = createAppStore();
    const a = run(fetchBeneficiaries, {}, [], 'a');
    const b = run(fetchBeneficiaries, { currency: 'usdt' }, [], 'b');
    store.dispatch(a.pending);
    store.dispatch(b.pending);
    store.dispatch(a.fulfilled);
    expect(store.getState().beneficiaries).toMatchObject({ status: 'loading', loading: true });
    store.dispatch(answerDropped({ type: fetchBeneficiaries.fulfilled.type, requestId: 'b' }));
    expect(store.getState().beneficiaries).toMatchObject({ status: 'ready', loading: false });

    const fresh = createAppStore();
    fresh.dispatch(run(fetchBeneficiaries, {}, [], 'c').pending);
    fresh.dispatch(answerDropped({ type: fetchBeneficiaries.fulfilled.type, requestId: 'c' }));
    expect(fresh.getState().beneficiaries).toMatchObject({ status: 'idle', loading: false });
  });

  it('a dropped or cleared quote leaves the quote idle', () => {
    const store = createAppStore();
    store.dispatch(run(requestQuote, { from: 'usdt', to: 'trx' }, null, 'q1').pending);
    store.dispatch(answerDropped({ type: requestQuote.fulfilled.type, requestId: 'q1' }));
    expect(store.getState().convert).toMatchObject({ quoteStatus: 'idle', quoteLoading: false });
    store.dispatch(run(requestQuote, { from: 'usdt', to: 'trx' }, null, 'q2').pending);
    store.dispatch(clearQuote());
    expect(store.getState().convert).toMatchObject({ quoteStatus: 'idle', quoteLoading: false });
  });

  it.each<[string, (string | null)[], string]>([
    ['an answered send', [null], 'sent'],
    ['a failed send', ['withdraw.outcome_unknown'], 'failed'],
  ])('the withdraw slice: %s', (_, errors, status) => {
    const store = createAppStore();
    const args = { withdrawData: { otp: '1', beneficiary_id: 1, currency: 'btc', amount: '1' } };
    store.dispatch(submitWithdraw.pending('r', args));
    expect(store.getState().withdraw).toMatchObject({ status: 'sending', isLoading: true });
    const [error] = errors;
    store.dispatch(error ? submitWithdraw.rejected(null, 'r', args, error) : submitWithdraw.fulfilled({ success: true, data: {} }, 'r', args));
    expect(store.getState().withdraw).toMatchObject({ status, isLoading: false });
  });
});

describe('the caches of public answers', () => {
  it('writes the fx rates and the feature flags again only when they change', async () => {
    const writes: [string, string][] = [];
    const held = new Map<string, string>();
    setStorageBackend({
      getItem: async (key) => held.get(key) ?? null,
      setItem: async (key, value) => {
        writes.push([key, value]);
        held.set(key, value);
      },
      removeItem: async (key) => void held.delete(key),
    });
    let eur = 0.9;
    routes['GET /convert/public/fx'] = () => ({ rates: { eur } });
    routes['GET /applogic/public/features'] = () => ({ features: { earn: true } });
    const store = createAppStore();
    const refresh = () => Promise.all([store.dispatch(fetchFx()), store.dispatch(fetchFeatures())]);
    await refresh();
    await refresh();
    expect(writes.map(([key]) => key).sort()).toEqual([STORAGE_KEYS.moduleFlags, STORAGE_KEYS.fxRates].sort());
    eur = 0.95;
    await refresh();
    expect(writes).toHaveLength(3);
    expect(JSON.parse(held.get(STORAGE_KEYS.fxRates)!)).toMatchObject({ rates: { eur: 0.95 }, at: expect.any(Number) });
    expect(store.getState().rates.fx.EUR).toBe(0.95);
    // Another backend (the core's store replacing the page's own) is written afresh.
    setStorageBackend({ getItem: async () => null, setItem: async (key, value) => void writes.push([key, value]), removeItem: async () => undefined });
    await refresh();
    expect(writes).toHaveLength(5);
  });
});
