import { describe, expect, it } from 'vitest';
import {
  addDecimal,
  ceilPositive,
  ceilTo,
  coinToFiat,
  compareDecimal,
  fiatToCoin,
  floorPositive,
  floorTo,
  fromScaled,
  isDecimal,
  mulDecimal,
  normalizeDecimal,
  numberToDecimal,
  parseDecimal,
  parseNonNegative,
  percentOf,
  positiveOrZero,
  scaleOf,
  subDecimal,
  toScaled,
} from './decimalMath';

describe('parseDecimal', () => {
  it.each([
    ['1.50e2', { neg: false, int: '150', frac: '' }],
    ['-0.000', { neg: false, int: '', frac: '' }],
    ['  +007.2500 ', { neg: false, int: '7', frac: '25' }],
    ['.5', { neg: false, int: '', frac: '5' }],
    ['5.', { neg: false, int: '5', frac: '' }],
    ['-12.5e-3', { neg: true, int: '', frac: '0125' }],
    ['1e400', { neg: false, int: '1' + '0'.repeat(400), frac: '' }],
    [1e-7, { neg: false, int: '', frac: '0000001' }],
    [123456789012345680000, { neg: false, int: '123456789012345680000', frac: '' }],
  ])('%j', (input, expected) => {
    expect(parseDecimal(input)).toEqual(expected);
  });

  it.each([null, undefined, NaN, Infinity, '', '.', '-', '1e401', '1e-401', '1e12345', '1,5', '0x10', '1.2.3', 'abc', '1e', '--1'])(
    'rejects %j',
    (input) => {
      expect(parseDecimal(input as string)).toBeNull();
      expect(isDecimal(input as string)).toBe(false);
    },
  );

  it('scale and normal form', () => {
    expect(scaleOf('1.2300')).toBe(2);
    expect(scaleOf('abc')).toBe(0);
    expect(normalizeDecimal('-000.0100')).toBe('-0.01');
    expect(normalizeDecimal('junk')).toBe('0');
    expect(normalizeDecimal('-0')).toBe('0');
  });
});

describe('toScaled rounding modes', () => {
  it.each([
    ['-1.005', 2, 'floor', -101n],
    ['-1.005', 2, 'ceil', -100n],
    ['-1.005', 2, 'trunc', -100n],
    ['1.005', 2, 'floor', 100n],
    ['1.005', 2, 'ceil', 101n],
    ['1.000', 2, 'ceil', 100n],
    ['-1.000', 2, 'floor', -100n],
    ['1.5', 0, 'half', 1n],
    ['12', 3, 'floor', 12000n],
    ['bad', 2, 'floor', 0n],
    ['1.23', -5, 'floor', 1n],
    ['1.23', NaN, 'ceil', 2n],
  ])('toScaled(%s, %d, %s) = %s', (value, scale, mode, expected) => {
    expect(toScaled(value, scale, mode)).toBe(expected);
  });

  it('clamps the scale at 1024', () => {
    expect(toScaled('1', 5000).toString()).toBe('1' + '0'.repeat(1024));
  });

  it('fromScaled writes plain text', () => {
    expect(fromScaled(-101n, 2)).toBe('-1.01');
    expect(fromScaled(5n, 3)).toBe('0.005');
    expect(fromScaled(1200n, 2)).toBe('12');
    expect(fromScaled(0n, 4)).toBe('0');
    expect(fromScaled(-5n, 1)).toBe('-0.5');
  });
});

describe('arithmetic and comparison', () => {
  it('is exact where floating point is not', () => {
    expect(addDecimal('0.1', '0.2')).toBe('0.3');
    expect(subDecimal('1', '0.9999999999999999999')).toBe('0.0000000000000000001');
    expect(addDecimal('12345678901234567890.12345678', '0.00000001')).toBe('12345678901234567890.12345679');
    expect(subDecimal('1', '3')).toBe('-2');
    expect(compareDecimal('1.10', '1.1')).toBe(0);
    expect(compareDecimal('-0.01', '0')).toBe(-1);
    expect(compareDecimal('1e2', '99.999')).toBe(1);
    expect(positiveOrZero('-3')).toBe('0');
    expect(positiveOrZero('003.10')).toBe('3.1');
  });

  it('rounds toward minus and plus infinity', () => {
    expect(floorTo('1.239', 2)).toBe('1.23');
    expect(floorTo('-1.231', 2)).toBe('-1.24');
    expect(ceilTo('1.231', 2)).toBe('1.24');
    expect(ceilTo('-1.239', 2)).toBe('-1.23');
    expect(floorPositive('-0.5', 2)).toBe('0');
    expect(ceilPositive('0.001', 2)).toBe('0.01');
  });

  it('percentages and conversions truncate toward zero', () => {
    expect(percentOf('100', 0.5, 8)).toBe('0.5');
    expect(percentOf('33.333333', 1.5, 4)).toBe('0.4999');
    expect(percentOf('0', 1, 2)).toBe('0');
    expect(percentOf('10', -1, 2)).toBe('0');
    expect(percentOf('10', NaN, 2)).toBe('0');
    expect(fiatToCoin('100', 3, 6)).toBe('33.333333');
    expect(fiatToCoin('100', '0', 6)).toBe('0');
    expect(fiatToCoin('-5', 2, 6)).toBe('0');
    expect(fiatToCoin('1', '0.000001', 2)).toBe('1000000');
    expect(coinToFiat('0.123456789', '65000.5', 2)).toBe('8024.75');
    expect(coinToFiat('1', 0)).toBeNull();
    expect(coinToFiat('0', 5)).toBe('0');
  });

  it('numberToDecimal keeps 15 significant digits', () => {
    expect(numberToDecimal(0.1 + 0.2)).toBe('0.3');
    expect(numberToDecimal(1e-7)).toBe('0.0000001');
    expect(numberToDecimal(123456.789)).toBe('123456.789');
    expect(numberToDecimal(1e-320)).toMatch(/^0\.0{320}999988867182683$/);
    for (const bad of [0, -1, NaN, Infinity, '1' as unknown]) expect(numberToDecimal(bad)).toBeNull();
  });
});

describe('parseNonNegative', () => {
  it.each([
    ['12.50', '12.5'],
    ['  007 ', '7'],
    ['0.000', '0'],
    [0, '0'],
    [0.5, '0.5'],
    [1e-7, '0.0000001'],
    [0.1, '0.10000000000000000555'],
  ])('%j reads as %j', (input, expected) => {
    expect(parseNonNegative(input)).toBe(expected);
  });

  it.each(['-1', '+1', '1e3', '.5', '5.', '1,5', '', 'abc', -0.5, NaN, Infinity, 1e21, null, undefined, {}, 10n])('rejects %s', (input) => {
    expect(parseNonNegative(input)).toBeNull();
  });
});

describe('mulDecimal', () => {
  it.each([
    ['0.1', '0.2', '0.02'],
    ['123456789.123456789', '1000', '123456789123.456789'],
    ['0.00000001', '0.00000001', '0.0000000000000001'],
    ['-1.5', '2', '-3'],
    ['0', '99.9', '0'],
  ])('%s × %s = %s', (a, b, expected) => {
    expect(mulDecimal(a, b)).toBe(expected);
  });
});
