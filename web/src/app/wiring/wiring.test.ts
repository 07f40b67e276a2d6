import { describe, expect, it } from 'vitest';
import { buildTraySnapshot } from './traySnapshot';
import { parseDeepLink } from './deepLink';
import { priceOf, walletTotal, type CurrencyMap } from '../../data/wallet/amounts';

const byId: CurrencyMap = {
  btc: { id: 'btc', price: '50000', precision: 8 },
  eth: { id: 'eth', price: '2000', precision: 18 },
  usdt: { id: 'usdt', price: '1', precision: 6 },
  'usdt.trc20': { id: 'usdt.trc20', price: '0', parent_id: 'usdt', precision: 6 },
  nop: { id: 'nop', price: '', precision: 2 },
};
const w = (currency: string, balance: string, locked = '0', networks: unknown[] = []) => ({ currency, balance, locked, networks });

describe('amounts', () => {
  it('totals a wallet with its network sub-balances and ignores junk', () => {
    expect(walletTotal(w('usdt', '1.5', '0.5', [{ network_currency: { balance: '2', locked: null } }, null, { network_currency: 'x' }]))).toBe(4);
    expect(walletTotal(w('btc', 'abc', 'Infinity'))).toBe(0);
  });
  it('takes the parent price for a network currency without one', () => {
    expect(priceOf(byId['usdt.trc20'], byId)).toBe(1);
    expect(priceOf(byId.nop, byId)).toBeNull();
    expect(priceOf(undefined, byId)).toBeNull();
  });
});

describe('buildTraySnapshot', () => {
  const base = { byId, fx: 1, code: 'USD' as const, unknown: false, now: 42 };

  it('orders by fiat value, unpriced last by amount, and sums every priced wallet', () => {
    const wallets = [w('nop', '500'), w('usdt', '10'), w('btc', '0.001'), w('eth', '1'), w('zzz', '900'), w('btc2', '0')];
    const snap = buildTraySnapshot({ ...base, wallets });
    expect(snap.assets.map((a) => a.currency)).toEqual(['eth', 'btc', 'usdt', 'zzz', 'nop']);
    expect(snap).toMatchObject({ total: 2060, partial: true, unknown: false, at: 42, code: 'USD' });
    expect(snap.assets[0]).toEqual({ currency: 'eth', code: 'ETH', balance: 1, precision: 8, fiat: 2000 });
    expect(snap.assets.find((a) => a.currency === 'zzz')).toMatchObject({ precision: 8, fiat: null });
    expect(snap.assets.find((a) => a.currency === 'nop')).toMatchObject({ precision: 2 });
  });

  it('lists six of seven but totals all seven', () => {
    const wallets = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((id, i) => w(id, String(i + 1)));
    const map: CurrencyMap = Object.fromEntries(wallets.map((x) => [x.currency, { id: x.currency, price: '1', precision: 2 }]));
    const snap = buildTraySnapshot({ ...base, byId: map, wallets });
    expect(snap.assets.map((a) => a.currency)).toEqual(['g', 'f', 'e', 'd', 'c', 'b']);
    expect(snap.total).toBe(28);
  });

  it.each([
    ['nothing held', { wallets: [w('btc', '0')] }, { total: 0, partial: false, assets: [] }],
    ['balances unknown', { wallets: [w('btc', '1')], unknown: true }, { total: null, partial: true, unknown: true }],
    ['no display rate', { wallets: [w('btc', '1')], fx: null }, { total: null, partial: true }],
    ['only unpriced', { wallets: [w('zzz', '1')] }, { total: null, partial: true }],
    ['fx applied', { wallets: [w('usdt', '10')], fx: 0.5, code: 'EUR' as const }, { total: 5, code: 'EUR' }],
  ])('%s', (_name, input, expected) => {
    expect(buildTraySnapshot({ ...base, ...input })).toMatchObject(expected);
  });

  it('keeps the list order for equal values', () => {
    const snap = buildTraySnapshot({ ...base, byId: {}, wallets: [w('x', '1'), w('y', '1'), w('z', '2')] });
    expect(snap.assets.map((a) => a.currency)).toEqual(['z', 'x', 'y']);
  });
});

describe('parseDeepLink', () => {
  const token = 'abcDEF12_-';
  it.each([
    [`vorlowallet://login?confirmation_token=${token}`, { kind: 'confirmation', token }],
    [`vorlowallet://accounts/confirmation/?confirmation_token=${token}`, { kind: 'confirmation', token }],
    [`vorlowallet://LOGIN?confirmation_token=${token}`, { kind: 'confirmation', token }],
    ['vorlowallet://login?confirmation_token=short', null],
    ['vorlowallet://login', null],
    [`vorlowallet://login?confirmation_token=${token}%3Cscript`, null],
    [`vorlowallet://accounts/other?confirmation_token=${token}`, null],
    ['vorlowallet://open', { kind: 'route', to: '/home' }],
    ['vorlowallet://open/', { kind: 'route', to: '/home' }],
    ['vorlowallet://Open/history/', { kind: 'route', to: '/history' }],
    ['vorlowallet://open/address-book', { kind: 'route', to: '/address-book' }],
    ['vorlowallet://open/convert', null],
    ['vorlowallet://open/send/btc', null],
    ['vorlowallet://open//evil.example', null],
    ['https://open/home', null],
    ['VorloWallet://open/home', { kind: 'route', to: '/home' }],
    ['not a url', null],
    ['', null],
  ])('%s', (url, expected) => {
    expect(parseDeepLink(url)).toEqual(expected);
  });
});

describe('live balance updates', async () => {
  const { balancesFromEvent, idleMinutesFrom } = await import('./useDataRefresh');
  it.each([
    [[{ currency: 'btc', balance: '1.5' }, { currency: 'eth', balance: 2, locked: '0.1' }, { currency: 'btc', balance: '3', locked: null }], { btc: { balance: '3', locked: '0' }, eth: { balance: '2', locked: '0.1' } }],
    [[{ balance: '1' }, null, 'x'], null],
    [{ currency: 'btc' }, null],
    [null, null],
  ])('%j', (payload, expected) => {
    expect(balancesFromEvent(payload)).toEqual(expected);
  });
  it.each([
    [{ minutesUntilAutoLogout: '15' }, 15],
    [{ minutesUntilAutoLogout: 'x' }, 0],
    [{}, 0],
    [null, 0],
  ])('idle minutes of %j', (config, expected) => {
    expect(idleMinutesFrom(config)).toBe(expected);
  });
});
