import { describe, expect, it } from 'vitest';
import { buildCurrencyMap, type CurrencyEntry } from '../../data/wallet/amounts';
import { buildAssetRow, portfolioValue, sortAssetRows, topAssetRows, type AssetRow } from './assetRows';
import { compareCoins } from '../../data/wallet/coinOrder';
import type { Wallet } from '../../data/wallet/walletSlice';

function wallet(currency: string, balance: string, extra: Partial<Wallet> = {}): Wallet {
  return {
    currency,
    balance,
    locked: '0',
    name: '',
    networks: [],
    fee: null,
    type: 'coin',
    fixed: 8,
    iconUrl: '',
    minWithdrawAmount: null,
    ...extra,
  };
}

const currencies: CurrencyEntry[] = [
  { id: 'btc', name: 'Bitcoin', price: '50000', precision: 8, icon_url: '', networks: [] },
  { id: 'trx', name: 'Tron', price: '0.1', precision: 6, icon_url: 'https://vorlo.app/trx.svg', networks: [] },
  {
    id: 'usdt',
    name: 'Tether',
    price: '1',
    precision: 6,
    icon_url: '',
    networks: [
      { name: 'ERC20', network_currency: { id: 'usdt.erc20', price: '' } },
      { name: 'TRC20', network_currency: { id: 'usdt.trc20' } },
    ],
  },
  { id: 'doge', name: 'Dogecoin', price: '0', precision: 8, icon_url: '', networks: [] },
];
const byId = buildCurrencyMap(currencies);
const ctx = { byId, fx: 2, code: 'EUR', favorites: ['btc'], hiddenAssets: ['doge'], lang: 'en' };

describe('compareCoins', () => {
  it('puts the preferred coins in rank order, then the rest by name, then by code', () => {
    const coins = [
      { code: 'zec', name: 'alpha' },
      { code: 'sol' },
      { code: 'ABC', name: 'Beta' },
      { code: 'usdt.trc20' },
      { code: 'btc' },
      { code: 'abd', name: 'beta' },
      { code: 'usdc' },
    ];
    expect([...coins].sort(compareCoins).map((c) => c.code)).toEqual(['usdt.trc20', 'usdc', 'btc', 'sol', 'zec', 'ABC', 'abd']);
  });
});

describe('buildAssetRow', () => {
  it('sums network balances, prices network currencies by their parent and tags the funded network', () => {
    const w = wallet('usdt', '0', {
      fixed: 6,
      networks: [
        { name: 'ERC20', network_currency: { id: 'usdt.erc20', currency: 'usdt.erc20', balance: '0', locked: '0' } as never },
        { name: 'TRC20', network_currency: { id: 'usdt.trc20', currency: 'usdt.trc20', balance: '12.5', locked: '0.5' } as never },
      ],
    });
    const row = buildAssetRow(w, ctx);
    expect(row).toMatchObject({
      name: 'Tether',
      total: 13,
      usdPrice: 1,
      value: 26,
      fiatText: '€26.00',
      priceText: '€2.00',
      amountText: '13\u00a0USDT',
      networkTag: 'TRC-20',
      // The same tag as the address book's for usdt.trc20.
      networkBadge: 'TRC',
      networkBadgeCode: 'trx',
      networkBadgeUri: 'https://vorlo.app/trx.svg',
    });
    expect(byId['usdt.erc20']).toMatchObject({ name: 'Tether', networks: [] });
  });

  it('leaves out the network tag while the wallet holds funds of its own, and derived texts without a price', () => {
    const own = buildAssetRow(wallet('btc', '0.5', { networks: [{ name: 'BEP20', network_currency: { id: 'btc.bep20', balance: '1', locked: '0' } as never }] }), ctx);
    expect(own.networkTag).toBeUndefined();
    expect(own).toMatchObject({ isFavorite: true, amountText: '1.5\u00a0BTC', priceText: '€100,000.00' });
    const doge = buildAssetRow(wallet('doge', '0', { name: 'Doge' }), { ...ctx, fx: null });
    expect(doge).toMatchObject({ name: 'Doge', usdPrice: null, value: null, amountText: '0\u00a0DOGE', isHidden: true });
    expect(doge.priceText).toBeUndefined();
    expect(doge.fiatText).toBeUndefined();
    expect(buildAssetRow(wallet('trx', '3', { fixed: 2 }), ctx).amountText).toBe('3.00\u00a0TRX');
  });

  it('prices below one with four decimals', () => {
    expect(buildAssetRow(wallet('trx', '1'), { ...ctx, fx: 1, code: 'USD' }).priceText).toBe('$0.1000');
  });
});

function row(code: string, total: number, value: number | null, name = code): AssetRow {
  return { code, name, total, value } as AssetRow;
}

describe('sortAssetRows', () => {
  const rows = [row('zec', 5, null, 'Zcash'), row('btc', 1, 100), row('ada', 5, 100, 'Cardano'), row('usdt', 50, 50), row('eth', 0, null, 'Ether')];
  it.each([
    ['value', ['ada', 'btc', 'usdt', 'zec', 'eth']],
    ['name', ['btc', 'ada', 'eth', 'usdt', 'zec']],
    ['balance', ['usdt', 'ada', 'zec', 'btc', 'eth']],
    ['recent', ['zec', 'btc', 'ada', 'usdt', 'eth']],
    ['default', ['usdt', 'btc', 'eth', 'ada', 'zec']],
    ['unknown', ['usdt', 'btc', 'eth', 'ada', 'zec']],
  ])('by %s', (sort, codes) => {
    expect(sortAssetRows(rows, sort).map((r) => r.code)).toEqual(codes);
  });

  it('top rows are the most valuable funded ones in the user sort, else the first by value', () => {
    const many = [row('a1', 1, 1), row('a2', 1, 7), row('a3', 0, 90), row('a4', 2, null), row('a5', 1, 5)];
    expect(topAssetRows(many, 3, 'default').map((r) => r.code)).toEqual(['a1', 'a2', 'a5']);
    const empty = [row('b1', 0, null), row('btc', 0, null), row('b2', 0, null)];
    expect(topAssetRows(empty, 2, 'name').map((r) => r.code)).toEqual(['b1', 'btc']);
  });
});

describe('portfolioValue', () => {
  const btc = wallet('btc', '0.01');
  const unpriced = wallet('doge', '10');
  it.each([
    ['no rate', [btc], null, false, { value: null, partial: false }],
    ['balances unknown', [btc], 1, true, { value: null, partial: false }],
    ['nothing funded', [wallet('btc', '0')], 1, false, { value: 0, partial: false }],
    ['all priced', [btc, wallet('usdt', '5')], 2, false, { value: 1010, partial: false }],
    ['some unpriced', [btc, unpriced], 1, false, { value: 500, partial: true }],
    ['none priced', [unpriced], 1, false, { value: null, partial: true }],
  ])('%s', (_name, wallets, fx, unknown, expected) => {
    expect(portfolioValue(wallets as Wallet[], byId, fx as number | null, 'EUR', unknown as boolean)).toEqual({ ...expected, code: 'EUR' });
  });
});
