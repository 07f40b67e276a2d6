import { describe, expect, it } from 'vitest';
import { computeSendGross, netAmount, sendPrecision, usdValueOf, validateSendAmount, type AmountCheck, type AmountEntry } from './amounts';

describe('computeSendGross', () => {
  const ctx = { fee: '0.5', precision: 6, unitFiat: 2 };
  it.each<[string, AmountEntry, Partial<typeof ctx>, string]>([
    ['net coin adds the fee', { entry: '1', unit: 'coin', basis: 'net' }, {}, '1.5'],
    ['net coin rounds up, never short of what was typed', { entry: '1.0000001', unit: 'coin', basis: 'net' }, {}, '1.500001'],
    ['gross coin truncates', { entry: '1.23456789', unit: 'coin', basis: 'gross' }, {}, '1.234567'],
    ['gross coin below the last digit is nothing', { entry: '0.0000001', unit: 'coin', basis: 'gross' }, {}, '0'],
    ['gross fiat divides by the price and truncates', { entry: '10', unit: 'fiat', basis: 'gross' }, { unitFiat: 3 }, '3.333333'],
    ['net fiat adds the fee to the coin amount', { entry: '10', unit: 'fiat', basis: 'net' }, { unitFiat: 4 }, '3'],
    ['fiat without a price', { entry: '10', unit: 'fiat', basis: 'gross' }, { unitFiat: null as unknown as number }, '0'],
    ['fiat with a zero price', { entry: '10', unit: 'fiat', basis: 'net' }, { unitFiat: 0 }, '0'],
    ['net with a negative fee counts the fee as 0', { entry: '1', unit: 'coin', basis: 'net' }, { fee: '-1' }, '1'],
    ['empty entry', { entry: '', unit: 'coin', basis: 'gross' }, {}, '0'],
    ['not a number', { entry: '1.2.3', unit: 'coin', basis: 'net' }, {}, '0'],
    ['zero', { entry: '0', unit: 'coin', basis: 'net' }, {}, '0'],
  ])('%s', (_name, entry, over, gross) => {
    expect(computeSendGross(entry, { ...ctx, ...over })).toBe(gross);
  });

  it('net amount and USD value', () => {
    expect(netAmount('1.5', '0.5')).toBe('1');
    expect(netAmount('0.4', '0.5')).toBe('0');
    expect(usdValueOf('1.239', 2)).toBe(2.47);
    expect(usdValueOf('0', 2)).toBeNull();
    expect(usdValueOf('1', undefined)).toBeNull();
    expect(sendPrecision(18)).toBe(8);
    expect(sendPrecision(undefined)).toBe(8);
    expect(sendPrecision(2)).toBe(2);
  });
});

describe('validateSendAmount', () => {
  const base: AmountCheck = { gross: '1', fee: '0.1', min: '0.5', free: '2', balanceKnown: true, unit: 'coin', entry: '1', precision: 6 };
  it.each<[string, Partial<AmountCheck>, string | null]>([
    ['a valid amount', {}, null],
    ['nothing entered', { gross: '0', entry: '' }, null],
    ['fiat worth less than one last digit', { gross: '0', unit: 'fiat', entry: '0.001' }, 'fiatZero'],
    ['coin entry truncated to nothing is no error', { gross: '0', entry: '0.0000001' }, null],
    ['below the minimum', { gross: '0.4' }, 'min'],
    ['a tiny minimum is enforced at the precision', { gross: '0.0000005', min: '0.00000015', fee: '0' }, 'min'],
    ['the rounded minimum itself passes', { gross: '0.000001', min: '0.00000015', fee: '0' }, null],
    ['above the free balance', { gross: '2.5' }, 'balance'],
    ['above the balance while balances are unknown', { gross: '2.5', balanceKnown: false }, null],
    ['equal to the fee', { gross: '0.5', fee: '0.5', min: '0' }, 'netZero'],
    ['minimum wins over balance', { gross: '0.4', free: '0.1' }, 'min'],
  ])('%s', (_name, over, error) => {
    expect(validateSendAmount({ ...base, ...over })).toBe(error);
  });
});
