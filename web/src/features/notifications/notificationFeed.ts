// Notifications derived from the activity feed: one per item and state, plus the request to be
// told when conversion opens.
import type { TFunction } from 'i18next';
import { DEFAULT_NOTIF_PREFS, type NotifPrefs } from '../../data/preferences/preferences';
import { isOnHold, type ActivityItem } from '../activity';
import { coinOf } from '../../shared/coins';

export type NotificationType = 'deposit' | 'withdraw' | 'convert' | 'earn' | 'security' | 'system';

export interface NotificationItem {
  id: string;
  type: NotificationType;
  titleKey: string;
  bodyKey: string;
  params: Record<string, string>;
  at: number;
  read: boolean;
  href: string;
  // The activity item's detail key (none for the system item).
  detailKey?: string;
}

export interface NotificationSystemState {
  convertAvailable: boolean;
  convertOpenNotify: boolean;
  convertOpenNotifyAt: number | null;
  prefs?: NotifPrefs;
}

export const CONVERT_OPEN_ID = 'sys:convert-open';
export const TRADE_HREF = '/(tabs)/trade';
const K = 'notifications.items.';

function entryOf(item: ActivityItem): { prefix: string; type: NotificationType; title: string; body: string } {
  if (item.kind.startsWith('earn')) return { prefix: 'earn:', type: 'earn', title: 'earnYield', body: 'earnYieldBody' };
  if (item.kind === 'deposit') {
    if (item.status === 'done') return { prefix: 'dep-ok:', type: 'deposit', title: 'depositCredited', body: 'depositCreditedBody' };
    if (item.status === 'failed') return { prefix: 'dep-fail:', type: 'deposit', title: 'depositFailed', body: 'depositFailedBody' };
    const body = item.confLabel ? 'depositDetectedBody' : 'depositDetectedBodyNoConf';
    return { prefix: 'dep-pend:', type: 'deposit', title: 'depositDetected', body };
  }
  if (item.kind === 'withdraw') {
    if (item.status === 'done') return { prefix: 'wd-ok:', type: 'withdraw', title: 'withdrawDone', body: 'withdrawDoneBody' };
    if (item.status === 'failed') return { prefix: 'wd-fail:', type: 'withdraw', title: 'withdrawFailed', body: 'withdrawFailedBody' };
    return { prefix: 'wd-pend:', type: 'withdraw', title: 'withdrawSent', body: 'withdrawSentBody' };
  }
  if (item.status === 'failed') return { prefix: 'cv:', type: 'convert', title: 'convertFailed', body: 'convertFailedBody' };
  return { prefix: 'cv:', type: 'convert', title: 'convertDone', body: 'convertDoneBody' };
}

export function buildNotificationFeed(items: readonly ActivityItem[], readAt: number, system: NotificationSystemState): NotificationItem[] {
  const out: NotificationItem[] = [];
  for (const item of items) {
    const entry = entryOf(item);
    const params: Record<string, string> = { amount: item.amount, currency: coinOf(item.currency).toUpperCase() };
    if (entry.type === 'deposit' && item.confLabel) params.conf = item.confLabel;
    if (entry.type === 'withdraw') params.status = item.statusLabel ?? '';
    if (entry.type === 'convert') {
      params.pair = item.subtitle.split(' · ', 1)[0] ?? '';
      params.out = item.amount;
      params.in = item.secondary ?? '';
    }
    out.push({
      id: entry.prefix + item.detailKey,
      type: entry.type,
      titleKey: K + entry.title,
      bodyKey: K + entry.body,
      params,
      at: item.at,
      read: item.at <= readAt,
      href: `/transaction/${encodeURIComponent(item.detailKey)}`,
      detailKey: item.detailKey,
    });
  }
  if (system.convertAvailable && system.convertOpenNotify && typeof system.convertOpenNotifyAt === 'number') {
    out.push({
      id: CONVERT_OPEN_ID,
      type: 'system',
      titleKey: `${K}convertOpenTitle`,
      bodyKey: `${K}convertOpenBody`,
      params: {},
      at: system.convertOpenNotifyAt,
      read: system.convertOpenNotifyAt <= readAt,
      href: TRADE_HREF,
    });
  }
  const seen = new Set<string>();
  const unique = out.filter((n) => (seen.has(n.id) ? false : (seen.add(n.id), true)));
  unique.sort((a, b) => b.at - a.at);
  const prefs = system.prefs ?? DEFAULT_NOTIF_PREFS;
  return unique.filter((n) => {
    if (n.type === 'deposit' || n.type === 'withdraw' || n.type === 'convert') return prefs.tx;
    if (n.type === 'earn') return prefs.earn;
    return true;
  });
}

// A failed send that is really on hold reads as such.
export function applyNotificationOnHold(list: readonly NotificationItem[], items: readonly ActivityItem[]): NotificationItem[] {
  const held = new Set(items.filter((i) => i.kind === 'withdraw' && isOnHold(i.tx)).map((i) => i.detailKey));
  if (held.size === 0) return [...list];
  return list.map((n) =>
    n.id.startsWith('wd-fail:') && n.detailKey !== undefined && held.has(n.detailKey)
      ? { ...n, titleKey: 'desktop:tx.onHoldTitle', bodyKey: 'desktop:tx.onHoldBody' }
      : n,
  );
}

export function unreadCount(list: readonly NotificationItem[]): number {
  return list.reduce((n, item) => (item.read ? n : n + 1), 0);
}

// The route of a notification's link, or null.
export function notificationTarget(href: string): string | null {
  if (href.startsWith('/transaction/') && href.length > '/transaction/'.length) return `/history/${href.slice('/transaction/'.length)}`;
  if (href === TRADE_HREF) return '/convert';
  return null;
}

export function notificationTexts(n: NotificationItem, t: TFunction): { title: string; body: string } {
  return { title: t(n.titleKey, n.params), body: n.bodyKey ? t(n.bodyKey, n.params) : '' };
}
