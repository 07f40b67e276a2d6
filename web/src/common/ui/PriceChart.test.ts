import { describe, expect, it } from 'vitest';
import { chartData, timeAxisLabels } from './PriceChart';

// Test zone: Asia/Kolkata (+05:30); calendar days are local days.
const at = (iso: string) => Date.parse(iso) / 1000;

describe('timeAxisLabels', () => {
  it('shows the time while the previous label is on the same local day, else the date', () => {
    const labels = timeAxisLabels(
      [at('2026-03-01T12:00:00+05:30'), at('2026-03-01T18:30:00+05:30'), at('2026-03-02T00:10:00+05:30'), at('2026-03-02T06:00:00+05:30')],
      'en-GB',
    );
    expect(labels).toEqual(['1 Mar', '18:30', '2 Mar', '06:00']);
  });

  it('falls back to the default locale for a malformed locale', () => {
    expect(timeAxisLabels([at('2026-03-01T12:00:00+05:30')], 'not a locale!')).toHaveLength(1);
  });
});

describe('chartData', () => {
  it('sorts by time, drops points that are not finite, and gives x in seconds', () => {
    expect(
      chartData([
        [3000, 3],
        [1000, 1],
        [NaN, 5],
        [2000, Infinity],
        [2000, 2],
      ]),
    ).toEqual([
      [1, 2, 3],
      [1, 2, 3],
    ]);
  });
});
