import { describe, expect, it } from 'vitest';
import { changeByCode, changePill, changeText, parseTickers, portfolioChange24h } from './change24h';

describe('parseTickers', () => {
  it('derives the previous close and leaves out unreadable entries', () => {
    const map = parseTickers({
      tickers: {
        BTC: { last: '110', change_pct: '10' },
        eth: { last: 50, change_pct: -50 },
        bad: { last: 'x', change_pct: 1 },
        nopct: { last: 1 },
        dead: { last: 0, change_pct: -100 },
      },
    });
    expect(Object.keys(map).sort()).toEqual(['btc', 'dead', 'eth']);
    expect(map.btc!.prevClosePrice).toBeCloseTo(100);
    expect(map.eth!.prevClosePrice).toBeCloseTo(100);
    // A drop of 100 % keeps its percent but has no previous close to divide into.
    expect(map.dead).toEqual({ lastPrice: 0, prevClosePrice: null, priceChangePercent: -100 });
    expect(parseTickers(null)).toEqual({});
    expect(parseTickers({ tickers: [] })).toEqual({});
  });
});

describe('portfolioChange24h', () => {
  const tickers = parseTickers({ tickers: { btc: { last: 110, change_pct: 10 }, dead: { last: 0, change_pct: -100 } } });
  it('sums the change of coins with tickers and counts stablecoins as covered without change', () => {
    const change = portfolioChange24h(
      [
        { code: 'btc', total: 1, usdPrice: 110 },
        { code: 'usdt.trc20', total: 100, usdPrice: 1 },
        { code: 'ada', total: 5, usdPrice: 1 },
        { code: 'dead', total: 1000, usdPrice: null },
        { code: 'btc', total: 0, usdPrice: 110 },
      ],
      tickers,
      2,
    )!;
    expect(change.change).toBeCloseTo(20);
    expect(change.covered).toBeCloseTo(420);
    expect(change.pct).toBeCloseTo(5);
    expect(Number.isFinite(change.pct)).toBe(true);
  });

  it.each([
    ['no tickers', [{ code: 'btc', total: 1, usdPrice: 1 }], null, 1],
    ['no rate', [{ code: 'btc', total: 1, usdPrice: 1 }], tickers, null],
    ['nothing covered', [{ code: 'ada', total: 1, usdPrice: 1 }], tickers, 1],
    ['only a coin that fell 100 %', [{ code: 'dead', total: 3, usdPrice: 1 }], tickers, 1],
  ])('is null with %s', (_name, rows, t, fx) => {
    expect(portfolioChange24h(rows, t, fx)).toBeNull();
  });

  it('gives a flat zero change for a portfolio of priced stablecoins', () => {
    const change = portfolioChange24h([{ code: 'usdc', total: 10, usdPrice: 1 }], {}, 1)!;
    expect(change).toEqual({ change: 0, pct: 0, covered: 10 });
    expect(changePill(change, 'USD', 'en')).toEqual({ text: '$0.00 · 0.0%', direction: 'flat' });
  });

  it('per-code percents: stablecoins 0, tickers their percent, others nothing', () => {
    expect(changeByCode(['usdt.erc20', 'btc', 'ada'], tickers)).toEqual({ usdt: 0, btc: 10 });
  });
});

describe('changeText and changePill', () => {
  it.each([
    [0.09, 'en', '0.0%', 'muted'],
    [-0.099, 'en', '0.0%', 'muted'],
    [0.1, 'en', '+0.1%', 'positive'],
    [-2.54, 'tr', '−%2,5', 'negative'],
    [-100, 'en', '−100.0%', 'negative'],
  ])('changeText(%s, %s)', (pct, lang, text, tone) => {
    expect(changeText(pct, lang)).toEqual({ text, tone });
  });

  it.each([
    [{ change: -0.004, pct: 0.05 }, '$0.00 · 0.0%', 'flat'],
    [{ change: 0.004, pct: 0.2 }, '+$0.00 · +0.2%', 'up'],
    [{ change: -0.004, pct: 0.2 }, '$0.00 · +0.2%', 'up'],
    [{ change: 12.5, pct: -0.01 }, '+$12.50 · 0.0%', 'up'],
    [{ change: -3, pct: -1.5 }, '−$3.00 · −1.5%', 'down'],
  ])('changePill(%j)', (value, text, direction) => {
    expect(changePill(value, 'USD', 'en')).toEqual({ text, direction });
  });
});
