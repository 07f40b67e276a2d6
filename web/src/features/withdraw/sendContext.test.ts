import { describe, expect, it } from 'vitest';
import type { CurrencyRecord } from '../../data/wallet/records';
import type { Wallet } from '../../data/wallet/walletSlice';
import { balanceOf, resolveSendContext, resolveSendId } from './sendContext';

const usdt = {
  id: 'usdt',
  name: 'Tether USD',
  type: 'coin',
  precision: 6,
  withdraw_fee: '0',
  min_withdraw_amount: '0',
  networks: [
    { name: 'TRC20', long_name: 'Tron', network_currency: { id: 'usdt.trc20', withdraw_fee: '1.0', min_withdraw_amount: '5.0', precision: 6 } },
    { name: 'ERC20', long_name: 'Ethereum', network_currency: { id: 'usdt.erc20', withdraw_fee: '4.5', withdrawal_enabled: false } },
    { name: 'mainnet' },
  ],
} as unknown as CurrencyRecord;
const btc = {
  id: 'btc',
  name: 'Bitcoin',
  type: 'coin',
  precision: 10,
  withdraw_fee: '0.0002',
  min_withdraw_amount: '0.0005',
  networks: [{ name: 'BTC', long_name: 'Bitcoin' }],
} as unknown as CurrencyRecord;

const wallet = (currency: string, balance: string, networks: [string, string][] = []): Wallet =>
  ({
    currency,
    balance,
    locked: '0',
    networks: networks.map(([id, b]) => ({ network_currency: { id, currency: id, balance: b, locked: '1.5' } })),
  }) as unknown as Wallet;

describe('send context', () => {
  it('a network id resolves through its parent, fields falling back to the parent', () => {
    const ctx = resolveSendContext('USDT.ERC20', [usdt, btc])!;
    expect(ctx.parent.id).toBe('usdt');
    expect(ctx.networkName).toBe('ERC20');
    expect(ctx.effective).toEqual({ id: 'usdt.erc20', withdrawFee: '4.5', minWithdrawAmount: '0', precision: 6, withdrawalEnabled: false, type: 'coin' });
    expect(ctx.availableNetworks.map((n) => n.effectiveId)).toEqual(['usdt.trc20', 'usdt.erc20']);
  });

  it('a coin id is its own effective currency, with the precision capped at 8', () => {
    const ctx = resolveSendContext('btc', [usdt, btc])!;
    expect(ctx.effective).toMatchObject({ id: 'btc', precision: 8, withdrawFee: '0.0002' });
    expect(ctx.networkName).toBe('BTC');
    expect(resolveSendContext('doge', [usdt, btc])).toBeNull();
    expect(resolveSendContext('usdt.bep20', [usdt, btc])).toBeNull();
  });

  it('balances of the network currency, and a coin without balance opens its funded network', () => {
    const wallets = [wallet('usdt', '0', [['usdt.trc20', '0'], ['usdt.erc20', '300']]), wallet('btc', '0.1')];
    expect(balanceOf(wallets, 'usdt', 'usdt.erc20')).toEqual({ free: '300', locked: '1.5' });
    expect(balanceOf(wallets, 'btc', 'btc')).toEqual({ free: '0.1', locked: '0' });
    expect(resolveSendId(usdt, wallets)).toBe('usdt.erc20');
    expect(resolveSendId(btc, wallets)).toBe('btc');
    expect(resolveSendId(usdt, [wallet('usdt', '2')])).toBe('usdt');
  });
});
