import { describe, expect, it } from 'vitest';
import type { CurrencyMap } from '../../data/wallet/amounts';
import type { Wallet } from '../../data/wallet/walletSlice';
import { bookedAmounts, checkAmount, feePercentText, heldBalance, maxAmount, quickPairs, quoteMatches, rateText, secondsLeft } from './convertModel';
import type { ConvertPair, ConvertQuote } from '../../data/convert/convertSlice';

const p = (from: string, to: string, extra: Partial<ConvertPair> = {}): ConvertPair => ({ from, to, enabled: true, min_usd: '10', ...extra });
const wallet = (currency: string, balance: string, networks: [string, string][] = []): Wallet =>
  ({
    currency,
    balance,
    locked: '0',
    networks: networks.map(([id, b]) => ({ name: id, network_currency: { id, currency: id, balance: b, locked: '5' } })),
  }) as unknown as Wallet;
const byId: CurrencyMap = {
  usdt: { id: 'usdt', price: '1', precision: 6 },
  'usdt.trc20': { id: 'usdt.trc20', parent_id: 'usdt', price: '1' },
  btc: { id: 'btc', price: '50000', precision: 8 },
  eth: { id: 'eth', price: '2500' },
  doge: { id: 'doge', price: '1' },
  try: { id: 'try', price: '0.03', precision: 2 },
};

describe('heldBalance', () => {
  it('adds the parent wallet and its network currencies, without locked amounts', () => {
    const wallets = [wallet('usdt', '1.5', [['usdt.trc20', '2.25'], ['usdt.erc20', '0']])];
    expect(heldBalance('usdt.trc20', wallets, byId)).toBe('3.75');
    expect(heldBalance('btc', wallets, byId)).toBe('0');
  });
});

describe('quickPairs', () => {
  it('keeps one pair per couple, prefers selling into a stablecoin and held coins, at most three', () => {
    const pairs = [
      p('usdt', 'usdc'), // both stable: skipped
      p('usdt', 'btc'),
      p('btc', 'usdt'), // preferred over usdt>btc: sells into a stablecoin
      p('eth', 'usdt'),
      p('usdt', 'eth'),
      p('sol', 'usdt', { enabled: false }),
      p('xyz', 'usdt'),
      p('usdt', 'usdt.trc20'), // same parent
      p('btc', 'eth'),
      p('eth', 'btc'),
    ];
    // Holding ETH lifts eth>usdt and eth>btc above the rest.
    const held = quickPairs(pairs, [wallet('eth', '1')], byId).map((x) => `${x.from}>${x.to}`);
    expect(held).toEqual(['eth>usdt', 'eth>btc', 'btc>usdt']);
    const none = quickPairs(pairs, [], byId).map((x) => `${x.from}>${x.to}`);
    expect(none).toEqual(['btc>usdt', 'eth>usdt', 'btc>eth']);
  });
});

describe('checkAmount', () => {
  const base = { from: 'usdt', to: 'btc', pair: p('usdt', 'btc'), held: '1000', byId, inPrecision: 6 };
  it.each([
    ['9.6', true, null],
    ['9.4', false, '10'],
    ['20', true, null],
  ])('with min_usd 10 and price 1, %s passes=%s (minimum %s)', (amount, valid, min) => {
    const r = checkAmount({ ...base, amount });
    expect(r.valid).toBe(valid);
    expect(r.belowMin ? r.belowMin.amount.toFixed(r.belowMin.decimals).replace(/\.?0+$/, '') : null).toBe(min);
  });

  it('rounds the shown minimum up to a few significant decimals', () => {
    const r = checkAmount({ ...base, from: 'btc', to: 'usdt', pair: p('btc', 'usdt', { min_usd: '5' }), amount: '0.00001', inPrecision: 8 });
    // 5 / 50000 = 0.0001 -> 7 decimals
    expect(r.belowMin).toEqual({ amount: 0.0001, decimals: 7 });
    const odd = checkAmount({ ...base, from: 'eth', to: 'usdt', pair: p('eth', 'usdt', { min_usd: '10' }), amount: '0.001', inPrecision: 8 });
    expect(odd.belowMin).toEqual({ amount: 0.004, decimals: 6 });
  });

  it('treats a price of exactly 1 as unknown for a coin that is no stablecoin', () => {
    expect(checkAmount({ ...base, from: 'doge', pair: p('doge', 'btc'), amount: '1' }).valid).toBe(true);
  });

  it.each([
    [{ to: 'usdt', pair: p('usdt', 'usdt') }, 'samePair'],
    [{ pair: null }, 'noPair'],
    [{ pair: p('usdt', 'btc', { enabled: false }) }, 'noPair'],
    [{ held: '50' }, 'insufficient'],
  ])('reports %j as %s', (over, error) => {
    const r = checkAmount({ ...base, amount: '100', ...over });
    expect(r).toMatchObject({ valid: false, error });
  });

  it('an empty or zero amount is not valid and shows no error', () => {
    expect(checkAmount({ ...base, amount: '' })).toMatchObject({ valid: false, error: null, belowMin: null });
    expect(checkAmount({ ...base, amount: '0.' })).toMatchObject({ valid: false, error: null });
  });
});

describe('quote texts and matching', () => {
  const quote = { quote_id: 'q', from: 'usdt', to: 'btc', amount_in: '125', amount_out: '0.0025', price: '0.0000199' } as ConvertQuote;
  it('matches within the tolerance and only for the same pair', () => {
    expect(quoteMatches(quote, p('usdt', 'btc'), 125.0001)).toBe(true);
    expect(quoteMatches(quote, p('usdt', 'btc'), 125.01)).toBe(false);
    expect(quoteMatches(quote, p('btc', 'usdt'), 125)).toBe(false);
  });

  it('formats the rate and the fee percent', () => {
    // Each figure keeps its unit on its line (no-break spaces, written here as "_").
    const rate = (...args: Parameters<typeof rateText>) => rateText(...args).replace(/\u00a0/g, '_');
    expect(rate(quote, 'USDT', 'BTC', 8, 'en')).toBe('1_USDT = 0.0000199_BTC');
    expect(rate({ ...quote, price: '50000.5' }, 'BTC', 'USDT', 6, 'en')).toBe('1_BTC = 50,000.5_USDT');
    expect(rate({ ...quote, price: '32.5' }, 'USDT', 'TRY', 2, 'en')).toBe('1_USDT = 32.50_TRY');
    expect(rate(null, 'USDT', 'BTC', 8)).toBe('1_USDT ≈ …_BTC');
    expect(feePercentText(25, 'en')).toBe('0.25%');
    expect(feePercentText(30, 'en')).toBe('0.3%');
    expect(feePercentText(0)).toBeNull();
  });

  it('counts seconds up', () => {
    expect(secondsLeft(15_000, 0)).toBe(15);
    expect(secondsLeft(15_000, 14_001)).toBe(1);
    expect(secondsLeft(15_000, 16_000)).toBe(0);
  });
});

describe('what MAX and the result show', () => {
  it.each([
    ['1.23456789', 6, '1.234567'],
    ['0.0000009', 6, '0'],
    ['12', 2, '12'],
  ])('MAX of %s at %i digits enters %s', (held, precision, entered) => {
    expect(maxAmount(held, precision)).toBe(entered);
  });

  it('the result takes the booked amounts over the quote, and the quote for the rate', () => {
    const q = { quote_id: 'q1', from: 'usdt', to: 'btc', amount_in: '50', amount_out: '0.001', price: '0.00002' };
    expect(bookedAmounts({ quote_id: 'q1', amount_in: '50', amount_out: '0.00099', state: 'done' }, q)).toEqual({
      from: 'usdt',
      to: 'btc',
      amountIn: '50',
      amountOut: '0.00099',
      rateQuote: q,
    });
    // Without the quote (found in the history later), the rate comes from the booked amounts.
    const booked = bookedAmounts({ quote_id: 'q1', from: 'usdt', to: 'trx', amount_in: '10', amount_out: '40' }, null);
    expect(booked).toMatchObject({ from: 'usdt', to: 'trx', amountOut: '40' });
    expect(Number(booked.rateQuote?.price)).toBe(4);
    // An answer without amounts falls back to the quote's.
    expect(bookedAmounts({ quote_id: 'q1', state: 'done' }, q)).toMatchObject({ amountIn: '50', amountOut: '0.001' });
  });
});
