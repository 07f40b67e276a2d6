import { describe, expect, it } from 'vitest';
import { CONVERT_STABLECOINS, coinOf, isConvertStablecoin, isStablecoin, STABLECOINS } from './coins';
import { priceOf, type CurrencyMap } from '../data/wallet/amounts';
import { dustRowOf } from '../features/deleteAccount/deletion';
import { recipientMatches } from '../app/shell/paletteEntries';

// A network currency whose id does not name its coin, as a backend may answer it.
const byId: CurrencyMap = {
  usdt: { id: 'usdt', price: '1.0' },
  'usdt.trc20': { id: 'usdt.trc20', parent_id: 'usdt', price: '1.0' },
  tron_usdt: { id: 'tron_usdt', parent_id: 'USDT' },
  eth: { id: 'eth', price: '3000' },
  'weth.erc20': { id: 'weth.erc20', parent_id: '' },
};

describe('the coin of a currency', () => {
  it.each([
    ['btc', undefined, 'btc'],
    ['BTC', undefined, 'btc'],
    ['usdt.trc20', undefined, 'usdt'],
    ['USDT.TRC20', undefined, 'usdt'],
    ['usdt.trc20', byId, 'usdt'],
    // the record's parent coin wins over the id, in lower case
    ['tron_usdt', byId, 'usdt'],
    ['TRON_USDT', byId, 'usdt'],
    ['tron_usdt', undefined, 'tron_usdt'],
    // an empty parent_id is no parent
    ['weth.erc20', byId, 'weth'],
    ['', undefined, ''],
    [null, undefined, ''],
  ])('%j (with the list: %s) -> %j', (id, map, coin) => {
    expect(coinOf(id, map === undefined ? undefined : map)).toBe(coin);
  });

  it('is what the readers of a parent coin read', () => {
    // The price of a network currency without its own is its parent coin's, named in any case.
    expect(priceOf(byId.tron_usdt, byId)).toBe(1);
    // The palette finds a saved recipient of the coin whatever the case of its currency id.
    const saved = [{ id: 1, name: 'Savings', currency: 'USDT.TRC20', state: 'active' }];
    expect(recipientMatches(saved, 'usdt', 'savings')).toEqual(saved);
  });
});

describe('stablecoins', () => {
  it.each([
    ['usdt', true, true],
    ['usdc.erc20', true, true],
    ['USDT.TRC20', true, true],
    ['dai', false, true],
    ['pyusd.erc20', false, true],
    ['btc', false, false],
  ])('%s: wallet %s, convert %s', (id, wallet, convert) => {
    expect(isStablecoin(id)).toBe(wallet);
    expect(isConvertStablecoin(id)).toBe(convert);
  });

  it('keeps the wallet set inside convert set', () => {
    expect(CONVERT_STABLECOINS).toEqual(expect.arrayContaining([...STABLECOINS]));
  });

  it('gives the deletion check the same set: a stablecoin at exactly 1 has a price, another coin not', () => {
    const facts = { precision: 6, minWithdraw: '5', fee: '1', price: '1.0', withdrawalEnabled: true };
    expect(dustRowOf({ currency: 'USDT.TRC20', balance: '0.5' }, facts)).toEqual({ currency: 'USDT.TRC20', balance: '0.5', usd: '0.5' });
    expect(dustRowOf({ currency: 'dai', balance: '0.5' }, facts)).toBeNull();
  });
});
