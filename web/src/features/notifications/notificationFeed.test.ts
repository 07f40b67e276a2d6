import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { buildCurrencyMap } from '../../data/wallet/amounts';
import { buildActivityItem, buildConversionItem, type ActivityItem, type FeedContext } from '../activity/activityItems';
import { applyNotificationOnHold, buildNotificationFeed, notificationTarget, unreadCount } from './notificationFeed';

const t = ((key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key)) as unknown as TFunction;
const byId = buildCurrencyMap([{ id: 'usdt', price: '1', precision: 6, min_confirmations: 20 }, { id: 'trx', price: '0.25', precision: 6 }]);
const ctx: FeedContext = { t, lang: 'en', byId, code: 'USD', fx: 1, perCoin: false };
const at = Date.parse('2026-03-01T10:00:00Z');
const tx = (type: string, state: string, extra: Record<string, unknown> = {}, offset = 0) =>
  buildActivityItem({ type, currency: 'usdt', amount: '5', state, txid: `${type}-${state}`, created_at: new Date(at + offset).toISOString(), ...extra }, ctx, 0);
const system = { convertAvailable: true, convertOpenNotify: false, convertOpenNotifyAt: null };

describe('buildNotificationFeed', () => {
  it.each([
    [tx('deposit', 'collected'), 'dep-ok:', 'depositCredited', 'depositCreditedBody'],
    [tx('deposit', 'submitted', { confirmations: 3 }), 'dep-pend:', 'depositDetected', 'depositDetectedBody'],
    [tx('deposit', 'submitted'), 'dep-pend:', 'depositDetected', 'depositDetectedBodyNoConf'],
    [tx('deposit', 'rejected'), 'dep-fail:', 'depositFailed', 'depositFailedBody'],
    [tx('withdraw', 'succeed'), 'wd-ok:', 'withdrawDone', 'withdrawDoneBody'],
    [tx('withdraw', 'accepted'), 'wd-pend:', 'withdrawSent', 'withdrawSentBody'],
    [tx('withdraw', 'failed'), 'wd-fail:', 'withdrawFailed', 'withdrawFailedBody'],
  ])('%#: %s', (item, prefix, title, body) => {
    const [n] = buildNotificationFeed([item], 0, system);
    expect(n).toMatchObject({
      id: prefix + item.detailKey,
      titleKey: `notifications.items.${title}`,
      bodyKey: `notifications.items.${body}`,
      href: `/transaction/${encodeURIComponent(item.detailKey)}`,
      read: false,
    });
    expect(n!.params.amount).toBe(item.amount);
    expect(n!.params.currency).toBe('USDT');
  });

  it('carries the confirmations, the send status and the conversion texts', () => {
    const [dep] = buildNotificationFeed([tx('deposit', 'confirming', { confirmations: 3 })], 0, system);
    expect(dep!.params.conf).toBe('history.confirmations {"n":3,"m":20}');
    const [wd] = buildNotificationFeed([tx('withdraw', 'accepted')], 0, system);
    expect(wd!.params.status).toBe('history.status.approval');
    const cv = buildConversionItem({ conversion_id: 'c1', from: 'usdt', to: 'trx', amount_in: '100', amount_out: '400', state: 'done', created_at: at }, ctx);
    const [n] = buildNotificationFeed([cv], 0, system);
    expect(n).toMatchObject({ id: 'cv:convert:c1', type: 'convert', titleKey: 'notifications.items.convertDone' });
    expect(n!.params).toMatchObject({ pair: 'USDT → TRX', out: '+400\u00a0TRX', in: '−100\u00a0USDT' });
    const [bad] = buildNotificationFeed([{ ...cv, status: 'failed' }], 0, system);
    expect(bad!.titleKey).toBe('notifications.items.convertFailed');
  });

  it('turns a detected deposit into a credited one under the same key', () => {
    const pending = tx('deposit', 'submitted');
    const credited = tx('deposit', 'collected', { txid: pending.tx!.txid });
    expect(buildNotificationFeed([pending], 0, system).map((n) => n.id)).toEqual([`dep-pend:${pending.detailKey}`]);
    expect(buildNotificationFeed([credited], 0, system).map((n) => n.id)).toEqual([`dep-ok:${pending.detailKey}`]);
  });

  it('marks items up to the read time as read, sorts newest first and drops later duplicates', () => {
    const older = tx('deposit', 'collected', {}, -60_000);
    const newer = tx('withdraw', 'succeed', {}, 60_000);
    const list = buildNotificationFeed([older, newer, { ...older, amount: 'dup' }], at, system);
    expect(list.map((n) => [n.id.split(':')[0], n.read])).toEqual([
      ['wd-ok', false],
      ['dep-ok', true],
    ]);
    expect(list[1]!.params.amount).toBe(older.amount);
    expect(unreadCount(list)).toBe(1);
  });

  it('filters by the preferences and keeps the conversion-open request', () => {
    const items: ActivityItem[] = [tx('deposit', 'collected'), tx('withdraw', 'succeed')];
    const asked = { convertAvailable: true, convertOpenNotify: true, convertOpenNotifyAt: at + 5 };
    const off = buildNotificationFeed(items, 0, { ...asked, prefs: { tx: false, price: true, earn: true, promo: false } });
    expect(off.map((n) => [n.id, n.type, n.href])).toEqual([['sys:convert-open', 'system', '/(tabs)/trade']]);
    expect(buildNotificationFeed(items, 0, asked)).toHaveLength(3);
    // Without a request time, or while conversion is unavailable, there is no system item.
    expect(buildNotificationFeed([], 0, { ...asked, convertOpenNotifyAt: null })).toEqual([]);
    expect(buildNotificationFeed([], 0, { ...asked, convertAvailable: false })).toEqual([]);
  });

  it('reads a failed send on hold as on hold', () => {
    const held = tx('withdraw', 'skipped');
    const failed = tx('withdraw', 'failed', {}, 1000);
    const list = applyNotificationOnHold(buildNotificationFeed([held, failed], 0, system), [held, failed]);
    const byId = Object.fromEntries(list.map((n) => [n.id, n.titleKey]));
    expect(byId[`wd-fail:${held.detailKey}`]).toBe('desktop:tx.onHoldTitle');
    expect(byId[`wd-fail:${failed.detailKey}`]).toBe('notifications.items.withdrawFailed');
  });
});

describe('notificationTarget', () => {
  it.each([
    ['/transaction/withdraw%3Ausdt%3A1700000000000', '/history/withdraw%3Ausdt%3A1700000000000'],
    ['/(tabs)/trade', '/convert'],
    ['/transaction/', null],
    ['/earn', null],
    ['https://example.test/', null],
  ])('%s -> %s', (href, target) => {
    expect(notificationTarget(href)).toBe(target);
  });
});
