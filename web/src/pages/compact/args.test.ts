import { describe, expect, it } from 'vitest';
import { isCompactWindow, parseCompactArgs } from './args';

const good = { currency: 'usdt.trc20', ticker: 'USDT', network: 'TRC-20 · Tron', address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE' };

describe('parseCompactArgs', () => {
  it.each([
    ['currency upper case', { currency: 'USDT.TRC20' }, false],
    ['currency trimmed', { currency: ' usdt.trc20 ' }, true],
    ['ticker lower case', { ticker: 'usdt' }, true],
    ['ticker of 13', { ticker: 'T'.repeat(13) }, false],
    ['address of 9', { address: 'a'.repeat(9) }, false],
    ['address of 10', { address: 'a'.repeat(10) }, true],
    ['address of 128', { address: 'a'.repeat(128) }, true],
    ['address of 129', { address: 'a'.repeat(129) }, false],
    ['address with a colon', { address: 'bc1q:abcdefghij' }, false],
    ['network of 48 characters', { network: 'ç'.repeat(48) }, true],
    ['network of 48 astral characters', { network: '𝔸'.repeat(48) }, true],
    ['network of 49', { network: 'n'.repeat(49) }, false],
    ['network with a double quote', { network: 'a"b' }, false],
    ['network with an apostrophe', { network: "a'b" }, false],
    ['network with <', { network: 'a<b' }, false],
    ['network with a backslash', { network: 'a\\b' }, false],
    ['network with a tab', { network: 'a\tb' }, false],
    ['network with DEL', { network: 'a\u007fb' }, false],
    ['network blank after trimming', { network: '   ' }, false],
    ['a field that is not a text', { ticker: 5 }, false],
  ])('%s', (_name, change, ok) => {
    const parsed = parseCompactArgs({ ...good, ...change }, '');
    if (ok) expect(parsed).not.toBeNull();
    else expect(parsed).toBeNull();
  });

  it('trims, and reads the query when nothing was injected', () => {
    expect(parseCompactArgs({ ...good, currency: ' usdt.trc20 ' }, '')?.currency).toBe('usdt.trc20');
    const query = '?' + new URLSearchParams({ win: 'receive-compact', ...good }).toString();
    expect(parseCompactArgs(null, query)).toEqual(good);
    expect(parseCompactArgs({}, query)).toBeNull(); // an injected object wins, even an empty one
  });

  it('tells the compact window by the injected object or the query', () => {
    expect(isCompactWindow('', {})).toBe(true);
    expect(isCompactWindow('?win=receive-compact', undefined)).toBe(true);
    expect(isCompactWindow('', null)).toBe(false);
    expect(isCompactWindow('?win=tray', undefined)).toBe(false);
  });
});
