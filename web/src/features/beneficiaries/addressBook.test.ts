import { describe, expect, it } from 'vitest';
import type { CurrencyRecord } from '../../data/wallet/records';
import type { Beneficiary } from '../../data/beneficiaries/beneficiariesSlice';
import { sendableCoins, withdrawNetworks } from './coins';
import { beneficiarySubtitle, filterBook, shortAddress } from './screens/bookList';

const coin = (id: string, networks: unknown[], extra: Partial<CurrencyRecord> = {}): CurrencyRecord =>
  ({ id, name: id.toUpperCase(), price: '1', type: 'coin', precision: 8, position: 0, icon_url: null, networks, ...extra }) as CurrencyRecord;

const usdt = coin('usdt', [
  { name: 'TRC20', network_currency: { id: 'usdt.trc20' } },
  { name: 'ERC20', long_name: 'Ethereum', network_currency: { id: 'usdt.erc20', withdrawal_enabled: false } },
]);
const btc = coin('btc', [{ name: 'BTC', long_name: 'Bitcoin' }]);

const list: Beneficiary[] = [
  { id: 1, currency: 'usdt.trc20', name: 'zeta', state: 'active', data: { address: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8' } },
  { id: 2, currency: 'btc', name: 'Alpha', state: 'active', data: 'bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh' },
  { id: 3, currency: 'usdt.trc20', name: 'Mid', state: 'pending', data: { address: 'TN3W4H6rK2ce4vX9YnFQHwKENnHjoxb3m9' } },
  { id: 4, currency: 'usdt.trc20', name: 'Gone', state: 'archived', data: { address: 'TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf' } },
];

describe('address book listing', () => {
  it.each([
    ['', [2, 1], [3]],
    ['TRC20', [1], [3]],
    [' alp ', [2], []],
    ['bc1qxy2k', [2], []],
    ['gone', [], []],
  ])('search %j', (search, active, pending) => {
    const shown = filterBook(list, search);
    expect(shown.active.map((b) => b.id)).toEqual(active);
    expect(shown.pending.map((b) => b.id)).toEqual(pending);
  });

  it('names the network only for coins with several, and shortens long addresses', () => {
    expect(beneficiarySubtitle(list[0]!, usdt)).toBe('USDT · TRC-20');
    expect(beneficiarySubtitle(list[1]!, btc)).toBe('BTC');
    expect(shortAddress('123456789012345678')).toBe('123456789012345678');
    expect(shortAddress('1234567890123456789')).toBe('12345678…456789');
  });

  it('offers the coins and networks open for withdrawals, preferred coins first', () => {
    const closed = coin('ltc', [{ name: 'LTC', network_currency: { id: 'ltc', withdrawal_enabled: false } }]);
    const fiat = coin('try', [{ name: 'TRY' }], { type: 'fiat' });
    const placeholder = coin('sol', [{ name: 'mainnet' }]);
    expect(sendableCoins([closed, btc, fiat, placeholder, usdt]).map((c) => c.id)).toEqual(['usdt', 'btc']);
    expect(withdrawNetworks(usdt).map((n) => [n.effectiveId, n.label])).toEqual([['usdt.trc20', 'TRC-20']]);
    expect(withdrawNetworks(btc)[0]).toMatchObject({ effectiveId: 'btc', label: 'Bitcoin' });
  });

  it('names networks and orders the other coins as the wallet does', () => {
    // A network called like an object member is a name like any other.
    const odd = coin('zzz', [{ name: 'constructor', long_name: 'Odd Chain' }], { name: 'Zed' });
    const abc = coin('abc', [{ name: 'ABC' }], { name: 'Bravo' });
    expect(withdrawNetworks(odd)[0]).toMatchObject({ short: 'Odd Chain', label: 'Odd Chain' });
    expect(sendableCoins([odd, abc, btc]).map((c) => c.id)).toEqual(['btc', 'abc', 'zzz']);
  });
});
