// The notification list of the signed-in user, and the poller that keeps it fresh and raises
// system notifications for new items.
import { useCallback, useEffect, useRef } from 'react';
import { useStore } from 'react-redux';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { RootState } from '../../app/store';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { getBridge, hasBridge } from '../../bridge/registry';
import { markNotificationsRead } from '../../data/preferences/preferencesSlice';
import { selectConvertAvailable } from '../../data/convert/convertSlice';
import { feedModelOf, useActivityFeed, useFeedLoader, type ActivityItem } from '../activity';
import {
  applyNotificationOnHold,
  buildNotificationFeed,
  notificationTexts,
  unreadCount,
  type NotificationItem,
  type NotificationSystemState,
} from './notificationFeed';

export const FAST_POLL_MS = 15_000;
export const SLOW_POLL_MS = 60_000;
export const MAX_SYSTEM_NOTICES = 3;

function systemStateOf(state: RootState): NotificationSystemState {
  const p = state.preferences;
  return {
    convertAvailable: selectConvertAvailable(state),
    convertOpenNotify: p.convertOpenNotify,
    convertOpenNotifyAt: p.convertOpenNotifyAt,
    prefs: p.notifPrefs,
  };
}

// The list with the on-hold rewrite applied, as the screen and the poller show it. The last list
// is kept: the screen, the badge and the poller read the same one until an input changes.
let lastList: { inputs: readonly unknown[]; list: NotificationItem[] } | null = null;

export function notificationsFor(items: readonly ActivityItem[], state: RootState): NotificationItem[] {
  const system = systemStateOf(state);
  const readAt = state.preferences.notificationsReadAt;
  const inputs = [items, readAt, system.convertAvailable, system.convertOpenNotify, system.convertOpenNotifyAt, system.prefs];
  if (lastList && lastList.inputs.every((v, i) => Object.is(v, inputs[i]))) return lastList.list;
  const list = applyNotificationOnHold(buildNotificationFeed(items, readAt, system), items);
  lastList = { inputs, list };
  return list;
}

// The unread count of a list, counted once per list.
const unreadOf = new WeakMap<readonly NotificationItem[], number>();

function unreadIn(list: NotificationItem[]): number {
  let n = unreadOf.get(list);
  if (n === undefined) {
    n = unreadCount(list);
    unreadOf.set(list, n);
  }
  return n;
}

export function useNotifications() {
  const dispatch = useAppDispatch();
  const { t, i18n } = useTranslation();
  const feed = useActivityFeed();
  const items = useAppSelector((s) => notificationsFor(feedModelOf(s, t, i18n.language, null).items, s));
  const unread = unreadIn(items);
  const markAllRead = useCallback(() => {
    dispatch(markNotificationsRead(Date.now()));
  }, [dispatch]);
  return { items, unread, markAllRead, load: feed.load, loading: feed.loading, views: feed.views };
}

// The list as it stands in the store now (after a load), built without waiting for a render.
function currentList(state: RootState, t: TFunction, lang: string): NotificationItem[] {
  return notificationsFor(feedModelOf(state, t, lang, null).items, state);
}

function hasDetectedDeposit(list: readonly NotificationItem[]): boolean {
  return list.some((n) => !n.read && n.type === 'deposit' && /detected/i.test(n.titleKey));
}

export function useNotificationPoller(active: boolean, report: (count: number) => void): void {
  const { t, i18n } = useTranslation();
  const store = useStore<RootState>();
  // Only the loader and the count: the feed's loading state and list do not render the shell.
  const load = useFeedLoader();
  const unread = useAppSelector((s) => unreadIn(currentList(s, t, i18n.language)));
  const seen = useRef<Set<string> | null>(null);
  const latest = useRef({ t, lang: i18n.language, load });
  latest.current = { t, lang: i18n.language, load };

  useEffect(() => {
    report(unread);
  }, [unread, report]);

  useEffect(() => {
    if (!active) {
      // Another account may sign in next: its first list is remembered without notifying.
      seen.current = null;
      return undefined;
    }
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;

    let announced: NotificationItem[] | null = null;
    const announce = (list: NotificationItem[]) => {
      const state = store.getState();
      if (seen.current === null) {
        // A failed first load says nothing about what is already there.
        if (state.transactions.error === null) {
          seen.current = new Set(list.map((n) => n.id));
          announced = list;
        }
        return;
      }
      // The same list again (nothing changed since the last load): nothing new in it.
      if (list === announced) return;
      announced = list;
      const known = seen.current;
      const fresh = list.filter((n) => !n.read && !known.has(n.id) && n.type !== 'system');
      for (const n of list) known.add(n.id);
      if (!hasBridge()) return;
      const hidden = state.preferences.hideBalances;
      for (const n of fresh.slice(0, MAX_SYSTEM_NOTICES)) {
        const { title, body } = notificationTexts(n, latest.current.t);
        getBridge()
          .notify.show({ title, body: hidden || !body ? null : body })
          .catch(() => undefined);
      }
    };

    const loadOnce = async (): Promise<NotificationItem[] | null> => {
      try {
        await latest.current.load();
      } catch {
        // The next round tries again.
      }
      if (stopped) return null;
      const list = currentList(store.getState(), latest.current.t, latest.current.lang);
      announce(list);
      return list;
    };

    const round = async () => {
      const list = await loadOnce();
      if (stopped || list === null) return;
      timer = setTimeout(() => void round(), hasDetectedDeposit(list) ? FAST_POLL_MS : SLOW_POLL_MS);
    };
    void round();

    // Older pages of the history loaded on the screen bring rows the poller has not seen; they
    // are history, not news, and are not announced.
    let page = store.getState().transactions.pagination.currentPage;
    const unlisten: (() => void)[] = [
      store.subscribe(() => {
        const state = store.getState();
        const now = state.transactions.pagination.currentPage;
        if (now > page && seen.current !== null) {
          for (const n of currentList(state, latest.current.t, latest.current.lang)) seen.current.add(n.id);
        }
        page = now;
      }),
    ];
    if (hasBridge()) {
      const bridge = getBridge();
      for (const event of ['ws:balances', 'ws:inbox']) unlisten.push(bridge.on(event, () => void loadOnce()));
    }
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      for (const fn of unlisten) fn();
    };
  }, [active, store]);
}
