import { describe, expect, it } from 'vitest';
import { formatAmount, formatDate, formatFiat, formatNumber, formatPercent, plainAmount } from './formatters';

describe('formatNumber', () => {
  it.each([
    [undefined, 2, '0'],
    [null, 8, '0'],
    ['', 2, '0.00'],
    ['1234567.891', 2, '1,234,567.89'],
    ['-1234.5', 0, '-1,234'],
    ['-0.004', 2, '0.00'],
    ['1e-7', 8, '0.00000010'],
    ['1.5e3', 1, '1,500.0'],
    // 17 significant digits: a double would round the last digits up.
    ['9999999999999999.99', 1, '9,999,999,999,999,999.9'],
    ['0.99999999999999999', 8, '0.99999999'],
    [123, 0, '123'],
  ])('formatNumber(%j, %d) = %s', (value, decimals, expected) => {
    expect(formatNumber(value, decimals)).toBe(expected);
  });

  it('plainAmount has no grouping and a point', () => {
    expect(plainAmount('12345.678', 2)).toBe('12345.67');
  });

  it('the Polish and Russian thousands separator is a no-break space', () => {
    expect(formatFiat(12345.5, 'USD', { lang: 'ru' })).toBe('$12\u00a0345,50');
    expect(formatPercent(1234, { lang: 'pl', digits: 0 })).toBe('1\u00a0234%');
  });
});

describe('formatAmount', () => {
  it.each([
    ['0.0000001', 8, { trimZeros: true }, '0.0000001'],
    ['-0.000000001', 8, {}, '0.00000000'],
    [1234.5, 2, { lang: 'tr' }, '1.234,50'],
    ['1234,5', 2, { lang: 'tr-TR' }, '1.234,50'],
    // A no-break space, so that a figure never wraps in the middle.
    ['1234567.5', 2, { lang: 'ru' }, '1\u00a0234\u00a0567,50'],
    ['1234567.5', 2, { lang: 'pl-PL' }, '1\u00a0234\u00a0567,50'],
    ['1234567.5', 2, { lang: 'de' }, '1,234,567.50'],
    // A number and its unit are joined by a no-break space as well.
    ['-2.5', 2, { code: 'USDT' }, '−2.50\u00a0USDT'],
    ['2.5', 2, { sign: 'always' }, '+2.50'],
    ['0', 2, { sign: 'always' }, '0.00'],
    ['5.000', 3, { trimZeros: true, lang: 'tr' }, '5'],
    ['5', 0, { trimZeros: true }, '5'],
    ['1000', 0, { trimZeros: true }, '1,000'],
    ['0.19999999999999999999', 2, {}, '0.19'],
    ['12', 2, { hide: true, code: 'BTC' }, '••••\u00a0BTC'],
    [null, 2, {}, '—'],
    ['', 2, {}, '—'],
    ['abc', 2, {}, '—'],
    [Infinity, 2, {}, '—'],
    ['1e500', 2, {}, '—'],
  ])('formatAmount(%j, %d, %j) = %s', (value, decimals, options, expected) => {
    expect(formatAmount(value, decimals, options as object)).toBe(expected);
  });
});

describe('formatFiat', () => {
  it.each([
    [-0.001, 'USD', {}, '$0.00'],
    [12, 'USD', { hide: true }, '$••••'],
    [-1234.5, 'USD', { approx: true }, '≈ −$1,234.50'],
    [1234.5, 'EUR', { lang: 'tr' }, '€1.234,50'],
    [99.999, 'TRY', { lang: 'ru' }, '₺99,99'],
    [0.123456, 'USD', { decimals: 4 }, '$0.1234'],
    [5, 'USD', { sign: 'always' }, '+$5.00'],
    ['x', 'USD', {}, '—'],
  ])('formatFiat(%j, %s, %j) = %s', (value, code, options, expected) => {
    expect(formatFiat(value, code, options as object)).toBe(expected);
  });
});

describe('formatPercent', () => {
  it.each([
    [2.54, { lang: 'tr' }, '%2,5'],
    [-2.54, { lang: 'tr' }, '−%2,5'],
    [-0.04, { lang: 'en' }, '0.0%'],
    [2.5, { lang: 'en', sign: 'always' }, '+2.5%'],
    [1234.56, { lang: 'pl', digits: 2 }, '1\u00a0234,56%'],
    [null, {}, '—'],
  ])('formatPercent(%j, %j) = %s', (value, options, expected) => {
    expect(formatPercent(value, options as object)).toBe(expected);
  });
});

describe('formatDate (local time zone, not UTC)', () => {
  // 2024-03-05T18:45:00Z is 00:15 on 6 March in Asia/Kolkata.
  const at = Date.UTC(2024, 2, 5, 18, 45);

  it('runs in the configured zone', () => {
    expect(new Date(at).getTimezoneOffset()).toBe(-330);
  });

  it.each([
    ['time', 'en', '00:15'],
    ['time', 'tr', '00:15'],
    ['day', 'en', 'Mar 6'],
    ['dayYear', 'en', 'Mar 6, 2024'],
    ['dayGroup', 'en', 'March 6'],
    ['dayTime', 'en', 'Mar 6, 2024 · 00:15'],
    ['month', 'en', 'Mar 2024'],
    ['toString', 'en', 'Mar 2024'],
    [undefined, 'en', 'Mar 2024'],
    [undefined, 'tr', 'Mar 2024'],
    ['dayGroup', 'tr', '6 Mart'],
    ['dayGroup', 'pl', '6 marca'],
    ['dayGroup', 'ru', '6 марта'],
  ])('%s in %s', (mode, lang, expected) => {
    // Written here with plain spaces; the formatter joins the parts with no-break spaces.
    const joined = expected.replace(/ /g, '\u00a0');
    expect(formatDate(at, mode, lang)).toBe(joined);
    expect(formatDate(new Date(at), mode, lang)).toBe(joined);
  });

  it('never lets a date or a date and time break inside, in any language', () => {
    for (const lang of ['en', 'tr', 'pl', 'ru'])
      for (const mode of ['time', 'day', 'dayYear', 'dayGroup', 'dayTime', 'month']) {
        const out = formatDate(Date.UTC(2026, 11, 17, 9, 5), mode, lang);
        expect(out, `${mode} in ${lang}`).not.toMatch(/[ \t\n]/);
      }
  });

  it('gives the dash for an invalid date', () => {
    for (const bad of ['not a date', NaN, undefined, null, {}]) expect(formatDate(bad, 'day', 'en')).toBe('—');
  });
});
