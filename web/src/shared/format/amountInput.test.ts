import { describe, expect, it } from 'vitest';
import { amountInputText, readAmountInput } from './amountInput';
import { formatAmount, plainAmount } from './formatters';

const NBSP = '\u00A0';
const NNBSP = '\u202F';

describe('readAmountInput', () => {
  it.each<[string, string, string | null]>([
    // The language's own separators, grouped or not.
    ['en', '1,000.5', '1000.5'],
    ['en', '1,000', '1000'],
    ['en', '1,234,567.25', '1234567.25'],
    ['tr', '1.000,5', '1000.5'],
    ['tr', '1.000', '1000'],
    ['tr', '1000,5', '1000.5'],
    ['tr', '1,000', '1'],
    ['ru', '1 000,5', '1000.5'],
    ['ru', `1${NBSP}000${NBSP}000,25`, '1000000.25'],
    ['pl', `12${NNBSP}500`, '12500'],
    ['pl', '0,75', '0.75'],
    // The plain form that the page writes into fields and links, in every language.
    ['en', '1000.5', '1000.5'],
    ['tr', '1.5', '1.5'],
    ['tr', '0.500', '0.5'],
    ['tr', '1.00', '1'],
    ['ru', '1000.5', '1000.5'],
    // While typing.
    ['en', '5.', '5'],
    ['tr', '5,', '5'],
    ['en', '.5', '0.5'],
    ['en', '  42  ', '42'],
    // Refused, never read as another number.
    ['en', '5e-4', null],
    ['en', '1E3', null],
    ['en', '-5', null],
    ['en', '+5', null],
    ['en', '−5', null],
    ['en', '1,5', null],
    ['en', '12,34,567', null],
    ['en', '0,500', null],
    ['en', '1 000', null],
    ['tr', '1.000.5', null],
    ['tr', '1,000,5', null],
    ['ru', '1 00,5', null],
    ['ru', '1,000.5', null],
    ['en', '5 USDT', null],
    ['en', '.', null],
  ])('%s %j', (lang, text, value) => {
    const reading = readAmountInput(text, lang);
    if (value === null) expect(reading.kind).toBe('refused');
    else expect(reading).toEqual({ kind: 'ok', value });
  });

  it('names why it refused', () => {
    expect(readAmountInput('-5', 'en')).toEqual({ kind: 'refused', reason: 'sign' });
    expect(readAmountInput('5e-4', 'en')).toEqual({ kind: 'refused', reason: 'format' });
    expect(readAmountInput('  ', 'en')).toEqual({ kind: 'empty' });
  });

  it('reads back what the page writes: the field text, the display and the plain form', () => {
    const values = ['0', '0.00000001', '1.5', '1000', '1500', '1234567.891', '100000'];
    for (const lang of ['en', 'tr', 'ru', 'pl']) {
      for (const value of values) {
        expect(readAmountInput(amountInputText(value, lang), lang), `${lang} field ${value}`).toEqual({ kind: 'ok', value });
        const shown = formatAmount(value, 8, { lang, trimZeros: true });
        expect(readAmountInput(shown, lang), `${lang} shown ${shown}`).toEqual({ kind: 'ok', value });
        expect(readAmountInput(plainAmount(value, 8), lang), `${lang} plain ${value}`).toEqual({ kind: 'ok', value });
      }
    }
    expect(amountInputText('1.5', 'tr')).toBe('1,5');
    expect(amountInputText('1.5', 'en')).toBe('1.5');
  });
});
