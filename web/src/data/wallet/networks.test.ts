import { describe, expect, it } from 'vitest';
import { buildCurrencyMap, type CurrencyEntry } from './amounts';
import { depositAddressOf, depositInfo, networkLabel, networkOptions, networkShortName, pickNetwork } from './networks';
import type { Wallet } from './walletSlice';

function coin(id: string, networks: { name: string; long_name?: string; fee?: unknown; withdraw_fee?: unknown; deposit?: boolean }[], extra: Partial<CurrencyEntry> = {}): CurrencyEntry {
  return {
    id,
    name: id.toUpperCase(),
    networks: networks.map((n) => ({
      name: n.name,
      long_name: n.long_name,
      network_currency: {
        id: `${id}.${n.name.toLowerCase()}`,
        deposit_fee: n.fee,
        withdraw_fee: n.withdraw_fee,
        ...(n.deposit === undefined ? {} : { deposit_enabled: n.deposit }),
      },
    })),
    ...extra,
  };
}

const keys = (c: CurrencyEntry, field?: 'withdraw_fee') => {
  const options = networkOptions(c, buildCurrencyMap([c]), field);
  return options.map((o) => `${o.key}${o.recommended ? '*' : ''}${o.enabled ? '' : '!'}`);
};

describe('network names', () => {
  it.each([
    ['TRC20', undefined, 'TRC-20', 'TRC-20'],
    ['Tron Mainnet', 'Tron', 'TRC-20', 'TRC-20 · Tron'],
    ['erc-20', 'ERC-20', 'ERC-20', 'ERC-20'],
    ['arbitrum', 'Arbitrum One', 'Arbitrum One', 'Arbitrum One'],
    ['ton', undefined, 'TON', 'TON'],
  ])('%s / %s', (name, longName, short, label) => {
    expect(networkShortName(name, longName)).toBe(short);
    expect(networkLabel(name, longName)).toBe(label);
  });
});

describe('networkOptions', () => {
  it.each([
    ['tied fees: TRC-20 wins', [{ name: 'ERC20', fee: '0.5' }, { name: 'TRC20', fee: '0.5' }], ['TRC20*', 'ERC20']],
    ['lower fee wins over TRC-20', [{ name: 'ERC20', fee: '0.1' }, { name: 'TRC20', fee: '0.5' }], ['ERC20*', 'TRC20']],
    ['tie without TRC-20: the earlier', [{ name: 'ERC20', fee: '1' }, { name: 'BEP20', fee: '1' }, { name: 'SOL', fee: '2' }], ['ERC20*', 'BEP20', 'SOL']],
    ['missing or unreadable fee counts as 0', [{ name: 'ERC20', fee: '1' }, { name: 'SOL', fee: 'n/a' }, { name: 'BEP20' }], ['SOL*', 'ERC20', 'BEP20']],
    ['a closed network still takes part', [{ name: 'ERC20', fee: '0', deposit: false }, { name: 'TRC20', fee: '1' }], ['ERC20*!', 'TRC20']],
    ['one network is not recommended', [{ name: 'TRC20', fee: '1' }], ['TRC20']],
  ])('%s', (_name, networks, expected) => {
    expect(keys(coin('usdt', networks))).toEqual(expected);
  });

  it('uses the withdraw fee and flag when asked, falling back to the coin flag', () => {
    const c = coin('usdt', [{ name: 'ERC20', fee: '0', withdraw_fee: '5' }, { name: 'TRC20', fee: '1', withdraw_fee: '2' }], { withdrawal_enabled: false });
    expect(keys(c, 'withdraw_fee')).toEqual(['TRC20*!', 'ERC20!']);
    expect(keys(c)).toEqual(['ERC20*', 'TRC20']);
  });

  it('gives one option for a coin without named networks, and none without a coin', () => {
    const btc: CurrencyEntry = { id: 'btc', name: 'Bitcoin', networks: [{ name: '  ' }], deposit_enabled: false };
    expect(networkOptions(btc, {})).toEqual([
      { key: 'btc', short: 'Bitcoin', label: 'Bitcoin', currencyId: 'btc', recommended: false, enabled: false },
    ]);
    expect(networkOptions(undefined, {})).toEqual([]);
  });
});

describe('pickNetwork', () => {
  const opt = (key: string, recommended = false, enabled = true) => ({ key, short: key, label: key, currencyId: key, recommended, enabled });
  it.each([
    ['the saved key when offered', [opt('a', true), opt('b')], 'b', 'b'],
    ['recommended when the saved key is gone', [opt('a'), opt('b', true)], 'old', 'b'],
    ['first when nothing is recommended', [opt('a'), opt('b')], undefined, 'a'],
    ['never a closed saved network', [opt('a', true), opt('b', false, false)], 'b', 'a'],
    ['never a closed recommended network', [opt('a', true, false), opt('b'), opt('c')], null, 'b'],
    ['nothing when all are closed', [opt('a', true, false)], 'a', null],
    ['nothing without options', [], 'a', null],
  ])('%s', (_name, options, saved, expected) => {
    expect(pickNetwork(options, saved)).toBe(expected);
  });
});

describe('depositInfo', () => {
  const byId = {
    'usdt.trc20': { id: 'usdt.trc20', min_deposit_amount: '1.50', deposit_fee: '0', min_confirmations: 19 },
    'usdt.erc20': { id: 'usdt.erc20', min_deposit_amount: '0', deposit_fee: '2.5', min_confirmations: 'x' },
  };
  it.each([
    ['usdt.trc20', { min: '1.50', fee: null, feeFree: true, confirmations: 19 }],
    ['usdt.erc20', { min: null, fee: '2.5', feeFree: false, confirmations: null }],
    ['nope', { min: null, fee: null, feeFree: false, confirmations: null }],
  ])('%s', (id, expected) => {
    expect(depositInfo(id, byId)).toEqual(expected);
  });
});

describe('depositAddressOf', () => {
  const rec = (address: string) => ({ address, state: 'active', currencies: [] });
  const wallets = [
    { currency: 'usdt', deposit_address: rec('own'), networks: [{ network_currency: { id: 'usdt.trc20', deposit_address: rec('T1') } }, { network_currency: { id: 'usdt.erc20', deposit_address: null } }] },
    { currency: 'usdt.erc20', deposit_address: rec('0xE'), networks: [] },
  ] as unknown as Wallet[];
  it.each([
    ['usdt', 'usdt', 'own'],
    ['usdt', 'usdt.trc20', 'T1'],
    ['usdt', 'usdt.erc20', '0xE'],
    ['btc', 'btc', undefined],
  ])('%s / %s', (c, id, address) => {
    expect(depositAddressOf(wallets, c, id)?.address).toBe(address);
  });
});
