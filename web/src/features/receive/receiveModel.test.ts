import { describe, expect, it } from 'vitest';
import { buildCurrencyMap } from '../../data/wallet/amounts';
import { qrFileName, receivableCoins } from './receiveModel';

describe('receivableCoins', () => {
  it('offers coins with an open network, preferred ones first, never fiat or network currencies', () => {
    const byId = buildCurrencyMap([
      { id: 'zec', networks: [] },
      { id: 'eur', type: 'fiat', networks: [] },
      { id: 'btc', networks: [], deposit_enabled: false },
      { id: 'ada', networks: [] },
      {
        id: 'usdt',
        networks: [
          { name: 'TRC20', network_currency: { id: 'usdt.trc20', deposit_enabled: false } },
          { name: 'ERC20', network_currency: { id: 'usdt.erc20' } },
        ],
      },
      { id: 'trx', networks: [{ name: 'TRC20', network_currency: { id: 'trx.trc20', deposit_enabled: false } }] },
    ]);
    expect(receivableCoins(byId).map((c) => c.id)).toEqual(['usdt', 'ada', 'zec']);
  });
});

describe('qrFileName', () => {
  const option = (short: string) => ({ key: short, short, label: short, currencyId: 'x', recommended: false, enabled: true });
  it.each([
    ['usdt', option('TRC-20'), 'vorlo-usdt-trc-20-qr.png'],
    ['BTC', option('Bitcoin'), 'vorlo-btc-bitcoin-qr.png'],
    ['eth', option('Arbitrum One/x'), 'vorlo-eth-arbitrum-one-x-qr.png'],
    ['sol', null, 'vorlo-sol-net-qr.png'],
  ])('%s', (coin, opt, name) => {
    expect(qrFileName(coin, opt)).toBe(name);
  });
});
