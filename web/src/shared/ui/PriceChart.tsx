import { useEffect, useRef, useState } from 'react';
import type uPlot from 'uplot';
import { cx } from './cx';

export type ChartTone = 'up' | 'down' | 'flat';

export interface PriceChartProps {
  points: readonly (readonly [number, number])[];
  height?: number;
  ariaLabel: string;
  tone?: ChartTone;
  locale?: string;
  formatY?: (value: number) => string;
  className?: string;
}

const FONT = '12px Manrope Variable, system-ui';
const HEX6 = /^#[0-9a-fA-F]{6}$/;

function dateFormats(locale: string | undefined) {
  const make = (options: Intl.DateTimeFormatOptions) => {
    try {
      return new Intl.DateTimeFormat(locale, options);
    } catch {
      return new Intl.DateTimeFormat(undefined, options);
    }
  };
  return { time: make({ hour: '2-digit', minute: '2-digit' }), date: make({ day: 'numeric', month: 'short' }) };
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

// x labels: the time while the previous label is on the same calendar day, else the date.
export function timeAxisLabels(secondsList: readonly number[], locale?: string): string[] {
  const { time, date } = dateFormats(locale);
  return secondsList.map((s, i) => {
    const at = new Date(s * 1000);
    const prev = i > 0 ? secondsList[i - 1] : undefined;
    return prev !== undefined && sameDay(new Date(prev * 1000), at) ? time.format(at) : date.format(at);
  });
}

// Points in time order with finite values, as the library's column arrays (x in seconds).
export function chartData(points: PriceChartProps['points']): [number[], number[]] {
  const clean = points.filter((p) => Number.isFinite(p[0]) && Number.isFinite(p[1])).slice();
  clean.sort((a, b) => a[0] - b[0]);
  return [clean.map((p) => p[0] / 1000), clean.map((p) => p[1])];
}

function themeColor(style: CSSStyleDeclaration, name: string): string {
  return style.getPropertyValue(name).trim() || style.color;
}

// Counts theme switches, so that colours read from the style sheet are read again.
function useThemeVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const observer = typeof MutationObserver === 'undefined' ? null : new MutationObserver(bump);
    observer?.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    const media = typeof matchMedia === 'undefined' ? null : matchMedia('(prefers-color-scheme: dark)');
    media?.addEventListener?.('change', bump);
    return () => {
      observer?.disconnect();
      media?.removeEventListener?.('change', bump);
    };
  }, []);
  return version;
}

// The charting library builds a number format from navigator.language when it loads; a tag that
// Intl refuses (the "C" locale of a bare environment) would make it fail, so it loads under "en-US".
function loadChartLibrary(): Promise<{ default: typeof uPlot }> {
  let usable = true;
  try {
    Intl.getCanonicalLocales(navigator.language);
  } catch {
    usable = false;
  }
  if (usable) return import('uplot');
  Object.defineProperty(navigator, 'language', { value: 'en-US', configurable: true });
  return import('uplot').finally(() => {
    delete (navigator as { language?: string }).language;
  });
}

export function PriceChart({ points, height = 220, ariaLabel, tone = 'up', locale, formatY, className }: PriceChartProps) {
  const host = useRef<HTMLDivElement>(null);
  const themeVersion = useThemeVersion();

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const line = themeColor(style, tone === 'down' ? '--c-rd' : tone === 'flat' ? '--c-mu' : '--c-pg');
    const grid = themeColor(style, '--c-ln');
    const axisText = themeColor(style, '--c-mu');
    const fill = HEX6.test(line)
      ? (u: uPlot) => {
          const gradient = u.ctx.createLinearGradient(0, u.bbox.top, 0, u.bbox.top + u.bbox.height);
          gradient.addColorStop(0, `${line}44`);
          gradient.addColorStop(1, `${line}00`);
          return gradient;
        }
      : line;
    const options: uPlot.Options = {
      width: el.clientWidth || 600,
      height,
      padding: [8, 8, 0, 0],
      legend: { show: false },
      cursor: { x: true, y: false, points: { show: false }, drag: { x: false, y: false, setScale: false } },
      scales: { x: { time: true } },
      axes: [
        {
          stroke: axisText,
          font: FONT,
          grid: { show: false },
          ticks: { show: false },
          space: 72,
          values: (_u, splits) => timeAxisLabels(splits, locale),
        },
        {
          side: 1,
          size: 72,
          stroke: axisText,
          font: FONT,
          grid: { stroke: grid, width: 1 },
          ticks: { show: false },
          values: (_u, splits) => splits.map((v) => (formatY ? formatY(v) : String(v))),
        },
      ],
      series: [{}, { stroke: line, width: 2.5, fill, points: { show: false } }],
    };
    let alive = true;
    let chart: uPlot | null = null;
    let resize: ResizeObserver | null = null;
    // The charting library is loaded with the first chart.
    loadChartLibrary().then(
      ({ default: UPlot }) => {
        if (!alive) return;
        try {
          chart = new UPlot(options, chartData(points), el);
        } catch {
          // No drawing surface (documents without a canvas): the host stays empty.
          return;
        }
        if (typeof ResizeObserver !== 'undefined') {
          resize = new ResizeObserver(() => chart?.setSize({ width: el.clientWidth || 600, height }));
          resize.observe(el);
        }
      },
      () => undefined,
    );
    return () => {
      alive = false;
      resize?.disconnect();
      chart?.destroy();
      chart = null;
    };
  }, [points, height, tone, locale, formatY, themeVersion]);

  return <div ref={host} className={cx('ui-chart', className)} role="img" aria-label={ariaLabel} style={{ height }} />;
}
