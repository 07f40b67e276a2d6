import { describe, expect, it } from 'vitest';
import { parseTraySnapshot } from './traySnapshot';

const base = { total: 10, code: 'EUR', partial: true, unknown: 'yes', at: 5, assets: [] as unknown[] };

describe('parseTraySnapshot', () => {
  it.each([null, [], 'x', { ...base, code: 'GBP' }, { ...base, at: Infinity }, { ...base, assets: null }])('rejects %j', (value) => {
    expect(parseTraySnapshot(value)).toBeNull();
  });

  it('keeps valid assets of the first six and fills their defaults', () => {
    const assets = [
      { currency: 'btc', code: 'BTC', balance: 1.5, precision: 12.7, fiat: 90000 },
      'not an object',
      { currency: 'BAD', balance: 1 },
      { currency: 'eth', balance: '2' },
      { currency: 'usdt.trc20', balance: 3, precision: -2, fiat: NaN },
      { currency: 'x'.repeat(40), balance: 1 },
      { currency: 'sol', balance: 4 },
    ];
    expect(parseTraySnapshot({ ...base, total: null, assets })).toEqual({
      total: null,
      code: 'EUR',
      partial: true,
      unknown: false,
      at: 5,
      assets: [
        { currency: 'btc', code: 'BTC', balance: 1.5, precision: 8, fiat: 90000 },
        { currency: 'usdt.trc20', code: 'USDT.TRC20', balance: 3, precision: 0, fiat: null },
        { currency: 'x'.repeat(32), code: 'X'.repeat(32), balance: 1, precision: 8, fiat: null },
      ],
    });
  });
});
