// The notification list: filters, days with their unread counts, and links to the items.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, Icon, SegmentedControl, cx, type IconName } from '../../../shared/ui';
import { formatDate } from '../../../shared/format/formatters';
import { useAppSelector } from '../../../shared/store/hooks';
import { dayLabel, groupByDay, localDayKey } from '../../activity';
import { notificationTarget, notificationTexts, type NotificationItem, type NotificationType } from '../notificationFeed';
import { useNotifications } from '../useNotifications';
import { ProfileSubnav } from '../../profile';
import '../notifications.css';

type NotificationFilter = 'all' | 'tx' | 'security' | 'earn';

const FILTER_TYPES: Record<NotificationFilter, readonly NotificationType[] | null> = {
  all: null,
  tx: ['deposit', 'withdraw', 'convert'],
  security: ['security', 'system'],
  earn: ['earn'],
};

const DISC: Record<NotificationType, { icon: IconName; tone: string }> = {
  deposit: { icon: 'arrow-down-left', tone: 'green' },
  withdraw: { icon: 'arrow-up-right', tone: 'neutral' },
  convert: { icon: 'arrow-left-right', tone: 'neutral' },
  earn: { icon: 'sprout', tone: 'green' },
  security: { icon: 'shield-alert', tone: 'amber' },
  system: { icon: 'bell', tone: 'neutral' },
};

function decodeKey(key: string): string {
  try {
    return decodeURIComponent(key);
  } catch {
    return key;
  }
}

export function NotificationsScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const earnOn = useAppSelector((s) => s.features.flags.earn === true);
  const { items, unread, markAllRead, load, loading } = useNotifications();
  const [filter, setFilter] = useState<NotificationFilter>('all');
  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    void loadRef.current();
  }, []);

  useEffect(() => {
    if (filter === 'earn' && !earnOn) setFilter('all');
  }, [filter, earnOn]);

  const shown = useMemo(() => {
    const types = FILTER_TYPES[filter];
    return types ? items.filter((n) => types.includes(n.type)) : items;
  }, [items, filter]);
  const groups = useMemo(() => groupByDay(shown.map((n) => ({ ...n, dayKey: localDayKey(n.at) }))), [shown]);

  const openItem = (n: NotificationItem) => {
    const target = notificationTarget(n.href);
    if (!target) return;
    if (target.startsWith('/history/')) void navigate({ to: '/history/$key', params: { key: decodeKey(target.slice('/history/'.length)) } });
    else void navigate({ to: target });
  };

  const filters: NotificationFilter[] = earnOn ? ['all', 'tx', 'security', 'earn'] : ['all', 'tx', 'security'];

  let body;
  if (shown.length === 0 && loading) {
    body = (
      <div className="ui-skeletons" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <span key={i} className="ui-skeleton ui-skeleton--row" />
        ))}
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <div className="ui-empty-state" data-e2e="notifications-empty">
        <Icon name="bell" size={28} />
        <p className="ui-empty-state__title">{t('notifications.empty.title')}</p>
        <p className="ui-empty-state__body">{t(filter === 'security' ? 'notifications.empty.securityBody' : 'notifications.empty.body')}</p>
      </div>
    );
  } else {
    body = groups.map((group) => {
      const day = dayLabel(group.dayKey, group.at, t, i18n.language);
      const n = group.items.filter((i) => !i.read).length;
      return (
        <section key={group.dayKey || 'none'} aria-label={day}>
          <h2 className="nt-day">{n > 0 ? t('notifications.dayUnread', { day, n }) : day}</h2>
          <ul className="nt-items">
            {group.items.map((item) => {
              const { title, body: text } = notificationTexts(item, t);
              const disc = DISC[item.type];
              const target = notificationTarget(item.href);
              return (
                <li key={item.id}>
                  <button
                    type="button"
                    className={cx('nt-item', !item.read && 'nt-item--unread')}
                    disabled={!target}
                    data-e2e="notification-item"
                    data-id={item.id}
                    onClick={() => openItem(item)}
                  >
                    <span className={cx('ui-disc', `ui-tone--${disc.tone}`)}>
                      <Icon name={disc.icon} size={16} />
                    </span>
                    <span className="nt-item__text">
                      <span className="nt-item__title">{title}</span>
                      {text && <span className="nt-item__body">{text}</span>}
                    </span>
                    <span className="nt-item__time">{formatDate(item.at, 'time', i18n.language)}</span>
                    {item.read ? (
                      <span className="nt-item__dot nt-item__dot--read" aria-hidden="true" />
                    ) : (
                      <span className="nt-item__dot" role="img" aria-label={t('notifications.unread')} />
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      );
    });
  }

  return (
    <ProfileSubnav active="notifications">
      <div className="ui-page" data-e2e="notifications-screen">
        <header className="ui-titlebar">
          <h2 className="ui-titlebar__title ui-titlebar__title--sub">{t('notifications.title')}</h2>
          <Button variant="secondary" icon="check" disabled={unread === 0} data-e2e="notifications-mark-read" onClick={markAllRead}>
            {t('notifications.markAllRead')}
          </Button>
        </header>
        <SegmentedControl
          className="ui-filters"
          ariaLabel={t('notifications.title')}
          value={filter}
          onChange={setFilter}
          options={filters.map((f) => ({ value: f, label: t(`notifications.filters.${f}`) }))}
        />
        <div className="ui-card nt-list" data-e2e="notifications-list">
          {body}
        </div>
      </div>
    </ProfileSubnav>
  );
}
