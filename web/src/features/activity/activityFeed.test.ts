import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { buildCurrencyMap } from '../wallet/amounts';
import { applyOnHold, buildActivityItem, rowStatus } from './activityFeed';

const t = ((key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key)) as unknown as TFunction;
const byId = buildCurrencyMap([
  { id: 'usdt', price: '1', precision: 6, min_confirmations: 20, networks: [{ name: 'TRC20', network_currency: { id: 'usdt.trc20' } }] },
]);
const ctx = { t, lang: 'en', byId, code: 'USD', fx: 1, perCoin: false };

describe('rowStatus', () => {
  it.each([
    ['deposit', 'confirming', 'pending'],
    ['deposit', 'accepted', 'done'],
    ['withdraw', 'accepted', 'pending'],
    ['withdraw', 'skipped', 'failed'],
    ['deposit', 'REJECTED', 'failed'],
    ['withdraw', 'succeed', 'done'],
  ])('%s %s', (type, state, status) => {
    expect(rowStatus({ type, state })).toBe(status);
  });
});

describe('buildActivityItem', () => {
  it('formats a confirming deposit on a network with its confirmation count', () => {
    const item = buildActivityItem(
      { type: 'deposit', currency: 'usdt.trc20', amount: '12.500000', state: 'confirming', confirmations: 25, created_at: '2026-01-02T10:00:00Z', txid: 'ab' },
      ctx,
      0,
    );
    expect(item).toMatchObject({
      kind: 'deposit',
      status: 'pending',
      amount: '+12.5 USDT',
      amountTone: 'gn',
      network: 'TRC-20',
      secondary: '$12.50',
      key: 'deposit:usdt.trc20:ab:0',
      statusShort: 'history.confirmationsShort {"n":20,"m":20}',
    });
    expect(item.subtitle.startsWith('USDT · TRC-20 · ')).toBe(true);
  });

  it('turns a withdrawal on hold into a pending item with its own labels', () => {
    const item = applyOnHold(buildActivityItem({ type: 'withdraw', currency: 'usdt', amount: '5', state: 'skipped' }, ctx, 1), t);
    expect(item).toMatchObject({ status: 'pending', amount: '−5 USDT', amountTone: 'tx', statusShort: 'desktop:tx.onHoldShort', onHold: true });
  });
});
