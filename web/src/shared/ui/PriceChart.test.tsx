// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type uPlot from 'uplot';
import { cleanup, render } from '../../test/render';

const charts: { options: uPlot.Options; data: unknown; destroyed: boolean }[] = [];
vi.mock('uplot', () => ({
  default: class {
    entry: (typeof charts)[number];
    constructor(options: uPlot.Options, data: unknown) {
      this.entry = { options, data, destroyed: false };
      charts.push(this.entry);
    }
    setSize() {}
    destroy() {
      this.entry.destroyed = true;
    }
  },
}));

const { PriceChart, chartData, timeAxisLabels } = await import('./PriceChart');

const TOKENS: Record<string, string> = { '--c-pg': '#1DB954', '--c-rd': '#C93232', '--c-mu': 'rgb(91, 107, 132)', '--c-ln': 'rgba(11,26,46,.09)' };

function fakeStyles(tokens: Record<string, string>) {
  vi.spyOn(window, 'getComputedStyle').mockImplementation(
    () => ({ getPropertyValue: (name: string) => tokens[name] ?? '', color: 'rgb(1, 2, 3)' }) as unknown as CSSStyleDeclaration,
  );
}

afterEach(() => {
  cleanup();
  charts.length = 0;
});

const points: [number, number][] = [
  [2_000_000, 2],
  [1_000_000, 1],
];

async function show(props: Partial<Parameters<typeof PriceChart>[0]> = {}) {
  const rendered = render(<PriceChart points={points} ariaLabel="BTC price" {...props} />);
  await act(async () => {});
  return rendered;
}

describe('PriceChart', () => {
  it.each([
    ['up', '#1DB954', 'function'],
    ['down', '#C93232', 'function'],
    ['flat', 'rgb(91, 107, 132)', 'string'],
  ] as const)('tone %s draws with %s (gradient fill only for hex colours)', async (tone, colour, fillKind) => {
    fakeStyles(TOKENS);
    await show({ tone });
    const series = charts[0]!.options.series[1]!;
    expect(series.stroke).toBe(colour);
    expect(typeof series.fill).toBe(fillKind);
    expect(series.width).toBe(2.5);
  });

  it('maps the layout: seconds on x, right y axis of 72 px, no legend, vertical cursor only', async () => {
    fakeStyles({});
    const formatY = (v: number) => `$${v}`;
    const { container } = await show({ height: 160, formatY });
    const { options, data } = charts[0]!;
    expect(data).toEqual([
      [1000, 2000],
      [1, 2],
    ]);
    expect(options).toMatchObject({ width: 600, height: 160, padding: [8, 8, 0, 0], legend: { show: false } });
    expect(options.cursor).toMatchObject({ x: true, y: false });
    expect(options.axes![0]).toMatchObject({ grid: { show: false }, ticks: { show: false }, space: 72 });
    expect(options.axes![1]).toMatchObject({ side: 1, size: 72, grid: { width: 1 }, ticks: { show: false } });
    // Empty variables fall back to the current colour.
    expect(options.axes![1]!.stroke).toBe('rgb(1, 2, 3)');
    const values = options.axes![1]!.values as (u: unknown, splits: number[]) => string[];
    expect(values(null, [1, 2])).toEqual(['$1', '$2']);
    const host = container.querySelector('[role="img"]')!;
    expect(host.getAttribute('aria-label')).toBe('BTC price');
  });

  it('rebuilds when its inputs change and destroys the chart on unmount', async () => {
    fakeStyles(TOKENS);
    const { rerender, unmount } = await show();
    rerender(<PriceChart points={points} ariaLabel="BTC price" />);
    await act(async () => {});
    expect(charts).toHaveLength(1);
    rerender(<PriceChart points={points} ariaLabel="BTC price" tone="down" />);
    await act(async () => {});
    expect(charts).toHaveLength(2);
    expect(charts[0]!.destroyed).toBe(true);
    unmount();
    expect(charts[1]!.destroyed).toBe(true);
  });
});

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
