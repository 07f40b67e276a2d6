// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { cleanup, render } from '../../../test/render';
import { buildCurrencyMap } from '../../../data/wallet/amounts';
import { applyOnHold, buildActivityItem, type FeedContext } from '../activityItems';
import { TxDetailPanel } from './TxDetailPanel';

let t: TFunction;
let ctx: FeedContext;

beforeAll(async () => {
  const { i18n, registerDesktopTexts } = await import('../../../shared/i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
  t = i18n.t.bind(i18n) as TFunction;
  ctx = { t, lang: 'en', byId: buildCurrencyMap([{ id: 'btc', precision: 8, min_confirmations: 12, price: '100' }]), code: 'USD', fx: 1, perCoin: false };
}, 60_000);

afterEach(cleanup);

const steps = (root: HTMLElement) =>
  [...root.querySelectorAll('.act-step')].map((el) => [el.className.replace('act-step act-step--', ''), el.querySelector('.act-step__title')?.textContent]);

describe('TxDetailPanel', () => {
  it('shows a send on hold with its note and the held step', () => {
    const view = applyOnHold(buildActivityItem({ type: 'withdraw', currency: 'ltc', amount: '1', state: 'skipped', address: 'Laddr', created_at: '2026-01-01T00:00:00Z' }, ctx, 0), t);
    const { container } = render(<TxDetailPanel view={view} ctx={ctx} />);
    expect(container.querySelector('[data-e2e="tx-detail-status"]')?.textContent).toBe('On hold — funds reserved');
    expect(container.querySelector('[data-e2e="tx-onhold"]')?.textContent).toMatch(/^This send couldn't be processed and is on hold\..*\(support@vorlo\.app\)\.$/);
    expect(steps(container)).toEqual([
      ['done', 'Sent'],
      ['current', 'On hold'],
      ['upcoming', 'Completed'],
    ]);
    expect(container.textContent).toContain('Waiting to be processed — not sent to the network');
    expect(container.querySelector('[role="progressbar"]')).toBeNull();
  });

  it('shows a confirming deposit with its progress and the block count', () => {
    const view = buildActivityItem({ type: 'deposit', currency: 'btc', amount: '0.5', fee: '0.0001', state: 'confirming', confirmations: 3, txid: 'abc', created_at: '2026-01-01T00:00:00Z' }, ctx, 0);
    const { container } = render(<TxDetailPanel view={view} ctx={ctx} />);
    expect(container.querySelector('[data-e2e="tx-detail-status"]')?.textContent).toBe('Awaiting network confirmation · 3/12 confirmations');
    expect(container.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow')).toBe('25');
    expect(steps(container)).toEqual([
      ['done', 'Seen on network'],
      ['current', 'Confirmations'],
      ['upcoming', 'Credited'],
    ]);
    expect(container.textContent).toContain('3 / 12 blocks');
    expect(container.textContent).toContain('fee 0.0001 BTC');
    expect(container.querySelector('[data-e2e="tx-explorer"]')?.textContent).toBe('Open in Mempool');
    // The status holds one line; cut, its whole text is its title.
    expect(container.querySelector('[data-e2e="tx-detail-status"]')?.getAttribute('title')).toBe('Awaiting network confirmation · 3/12 confirmations');
  });

  it('writes the progress through the percent formatter, sign first in Turkish', async () => {
    const { i18n } = await import('../../../shared/i18n');
    await i18n.changeLanguage('tr-TR');
    try {
      const view = buildActivityItem({ type: 'deposit', currency: 'btc', amount: '0.5', state: 'confirming', confirmations: 3, txid: 'abc', created_at: '2026-01-01T00:00:00Z' }, ctx, 0);
      const { container } = render(<TxDetailPanel view={view} ctx={ctx} />);
      expect(container.querySelector('.act-progress__pct')?.textContent).toBe('%25');
    } finally {
      await i18n.changeLanguage('en-EN');
    }
  });
});
