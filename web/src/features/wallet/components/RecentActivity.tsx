// The newest activity items, of all coins or of one.
import { memo, useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { type IconName } from '../../../shared/ui/icons';
import { useAppSelector } from '../../../shared/store/hooks';
import { applyOnHold, selectFeedLoading, useFeedLoader, useFeedViews, type ActivityFilter, type ActivityItem } from '../../activity';
import '../wallet.css';
import { coinOf } from '../../../shared/coins';

export interface RecentActivityProps {
  currency?: string;
  limit?: number;
  compact?: boolean;
  filter?: ActivityFilter;
  emptyText?: string;
  loadingText?: string;
}

function discOf(item: ActivityItem): { icon: IconName; tone: string } {
  // A failed item is not what its kind's arrow says (a deposit that did not arrive).
  if (item.status === 'failed') return { icon: 'circle-x', tone: 'red' };
  if (item.status === 'pending') return { icon: 'clock', tone: 'amber' };
  if (item.kind === 'deposit') return { icon: 'arrow-down-left', tone: 'green' };
  if (item.kind === 'withdraw') return { icon: 'arrow-up-right', tone: 'red' };
  if (item.kind === 'convert') return { icon: 'arrow-left-right', tone: 'neutral' };
  return { icon: 'history', tone: 'neutral' };
}

const ActivityRow = memo(function ActivityRow({ item, compact }: { item: ActivityItem; compact: boolean }) {
  const disc = discOf(item);
  const subtitle = compact ? item.subtitle.split(' · ', 1)[0] : item.subtitle;
  const label = item.statusShort ?? item.statusLabel;
  return (
    <li className="wl-activity__item">
      <span className={cx('wl-disc', `ui-tone--${disc.tone}`)}>
        <Icon name={disc.icon} size={16} />
      </span>
      <span className="wl-activity__text">
        <span className="ui-tx__title">{item.title}</span>
        <span className="ui-subtext">{subtitle}</span>
      </span>
      <span className="wl-activity__end">
        <span className={cx('ui-tx__amount', 'ui-tabular', `ui-amount--${item.amountTone}`)}>{item.amount}</span>
        {label && <span className={cx('ui-tx__status', 'wl-status', `ui-tx__status--${item.status}`)}>{label}</span>}
      </span>
    </li>
  );
});

export function RecentActivity({ currency, limit = 5, compact = false, filter, emptyText, loadingText }: RecentActivityProps) {
  const { t } = useTranslation();
  const { views } = useFeedViews({ currency, filter, limit });
  const load = useFeedLoader(currency);
  const loadRef = useRef(load);
  loadRef.current = load;
  const parent = currency ? coinOf(currency) : null;
  // The loading state shows only while nothing is listed: a reload of the listed rows renders nothing.
  const loading = useAppSelector((s) => views.length === 0 && selectFeedLoading(s, parent));

  useEffect(() => {
    void loadRef.current();
  }, [currency]);

  const items = useMemo(() => views.slice(0, limit).map((item) => applyOnHold(item, t)), [views, limit, t]);

  if (items.length === 0) {
    if (loading && loadingText) return <p className="ui-empty" aria-busy="true">{loadingText}</p>;
    if (loading) {
      return (
        <div className="wl-activity" aria-busy="true">
          {[0, 1, 2].map((i) => (
            <span key={i} className="ui-skeleton wl-activity__skeleton" />
          ))}
        </div>
      );
    }
    return <p className="ui-empty">{emptyText ?? t('home.empty.noTx')}</p>;
  }

  return (
    <ul className={cx('wl-activity', compact && 'wl-activity--compact')} data-e2e="recent-activity">
      {items.map((item) => (
        <ActivityRow key={item.key} item={item} compact={compact} />
      ))}
    </ul>
  );
}
