// @vitest-environment jsdom
import { act, type ReactElement } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { TraySnapshot } from '../../bridge/types';
import { parseTraySnapshot } from '../../bridge/traySnapshot';
import { cleanup, click, render } from '../../test/render';
import type { TrayPopoverViewProps } from './TrayPopoverView';

let View: (props: TrayPopoverViewProps) => ReactElement;

beforeAll(async () => {
  const { i18n, registerDesktopTexts } = await import('../../shared/i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
  View = (await import('./TrayPopoverView')).TrayPopoverView;
}, 60_000);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const asset = (currency: string, balance: number, fiat: number | null = null) => ({ currency, balance, precision: 8, fiat });
const snapshot = (over: Partial<Record<string, unknown>> = {}): TraySnapshot =>
  parseTraySnapshot({
    total: 1234.5,
    code: 'USD',
    partial: false,
    unknown: false,
    at: Date.now(),
    assets: [asset('btc', 0.5, 45000), asset('eth', 1.25, null), asset('usdt', 10, 10), asset('sol', 3, 300), asset('trx', 7, 1)],
    ...over,
  })!;

const q = (root: HTMLElement, tag: string) => root.querySelector(`[data-e2e="${tag}"]`);
const text = (root: HTMLElement, tag: string) => q(root, tag)?.textContent;

describe('TrayPopoverView', () => {
  it('masks balances until the eye is pressed, and lists four assets', () => {
    const { container } = render(<View snapshot={snapshot()} onAction={() => {}} />);
    expect(text(container, 'tray-total')).toBe('••••');
    expect(container.querySelectorAll('.traypop__asset')).toHaveLength(4);
    expect(container.textContent).toContain('Balances are hidden');
    expect(container.textContent).not.toContain('45,000');

    click(q(container, 'tray-mask')!);
    expect(q(container, 'tray-mask')!.getAttribute('aria-pressed')).toBe('true');
    expect(text(container, 'tray-total')).toBe('$1,234.50');
    const rows = [...container.querySelectorAll('.traypop__asset')].map((r) => r.textContent);
    expect(rows[0]).toBe('BTC0.5$45,000.00');
    expect(rows[1]).toBe('ETH1.25—'); // no fiat value
    expect(container.querySelector('.traypop__hint--off')).not.toBeNull();
  });

  it('shows the approximate, the unknown and the missing total', () => {
    const partial = render(<View snapshot={snapshot({ partial: true })} onAction={() => {}} />);
    click(q(partial.container, 'tray-mask')!);
    expect(text(partial.container, 'tray-total')).toBe('≈ $1,234.50');
    const none = render(<View snapshot={snapshot({ total: null })} onAction={() => {}} />);
    click(q(none.container, 'tray-mask')!);
    expect(text(none.container, 'tray-total')).toBe('—');
    // A snapshot in an unsupported currency does not parse: dash and the empty text.
    const gbp = render(<View snapshot={parseTraySnapshot({ ...snapshot(), code: 'GBP' })} onAction={() => {}} />);
    expect(text(gbp.container, 'tray-total')).toBe('—');
    expect(q(gbp.container, 'tray-empty')).not.toBeNull();
  });

  it('counts the updated line in whole seconds, every ten seconds', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { container } = render(<View snapshot={snapshot({ at: 1_000_000 - 2_400 })} onAction={() => {}} />);
    expect(container.querySelector('.traypop__updated')?.textContent).toBe('Updated 2\u00a0s ago');
    act(() => vi.advanceTimersByTime(9_999));
    expect(container.querySelector('.traypop__updated')?.textContent).toBe('Updated 2\u00a0s ago');
    act(() => vi.advanceTimersByTime(1));
    expect(container.querySelector('.traypop__updated')?.textContent).toBe('Updated 12\u00a0s ago');
    const future = render(<View snapshot={snapshot({ at: 1_000_000 + 50_000 })} onAction={() => {}} />);
    expect(future.container.querySelector('.traypop__updated')?.textContent).toBe('Updated 0\u00a0s ago');
  });

  it('keeps the hint\'s room while the balances show, so the buttons stay where they are', () => {
    const { container } = render(<View snapshot={snapshot()} onAction={() => {}} />);
    const hint = () => container.querySelector('.traypop__hint')!;
    expect(hint().getAttribute('aria-hidden')).toBe('false');
    click(q(container, 'tray-mask')!);
    expect(hint()).not.toBeNull();
    expect(hint().classList.contains('traypop__hint--off')).toBe(true);
    expect(hint().getAttribute('aria-hidden')).toBe('true');
  });

  it('sends its actions', () => {
    const onAction = vi.fn();
    const { container } = render(<View snapshot={null} onAction={onAction} />);
    for (const tag of ['tray-receive', 'tray-open', 'tray-lock']) click(q(container, tag)!);
    click(container.querySelector('button[aria-label="Close"]')!);
    expect(onAction.mock.calls.map((c) => c[0])).toEqual(['receive', 'open', 'lock', 'hide']);
    expect(text(container, 'tray-total')).toBe('—');
    expect(q(container, 'tray-empty')).not.toBeNull();
  });
});
