// Transaction history: filters, day tables, CSV export and the detail beside the list (wide) or in
// a dialog (narrow).
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate, useParams } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, Icon, SegmentedControl, cx, SpacerRow, useWindowedList } from '../../../shared/ui';
import { useAppSelector } from '../../../shared/store/hooks';
import { useWideLayout } from '../../../shared/ui/useWideLayout';
import { useActivityFeed } from '../activityFeed';
import { applyOnHold, dayLabel, groupByDay, type ActivityItem, type DayGroup } from '../activityItems';
import { useHistoryExport } from '../useHistoryExport';
import { discOf } from '../components/disc';
import { TxDetailPanel } from '../components/TxDetailPanel';
import '../activity.css';

type HistoryFilter = 'all' | 'deposit' | 'withdraw';
const FILTERS: HistoryFilter[] = ['all', 'deposit', 'withdraw'];

function decodeKey(key: string): string {
  try {
    return decodeURIComponent(key);
  } catch {
    return key;
  }
}

// The list as drawn: a header per day, then its items.
type Entry = { day: DayGroup; item?: undefined } | { day?: undefined; item: ActivityItem };

function historyEntries(groups: readonly DayGroup[]): Entry[] {
  const out: Entry[] = [];
  for (const day of groups) {
    out.push({ day });
    for (const item of day.items) out.push({ item });
  }
  return out;
}

interface HistoryRowProps {
  item: ActivityItem;
  index: number;
  selected: boolean;
  onOpen: (item: ActivityItem) => void;
  measure: (element: Element | null) => void;
}

const HistoryRow = memo(function HistoryRow({ item, index, selected, onOpen, measure }: HistoryRowProps) {
  const disc = discOf(item);
  const chip = item.statusShort ?? item.statusLabel;
  const onKeyDown = (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(item);
    }
  };
  return (
    <tr
      className={cx('act-row-item', selected && 'act-row-item--on')}
      tabIndex={0}
      aria-selected={selected}
      data-e2e="history-row"
      data-key={item.detailKey}
      data-index={index}
      ref={measure}
      onClick={() => onOpen(item)}
      onKeyDown={onKeyDown}
    >
      <td className="act-cell act-cell--disc">
        <span className={cx('ui-disc', `ui-tone--${disc.tone}`)}>
          <Icon name={disc.icon} size={16} />
        </span>
      </td>
      <td className="act-cell act-cell--text">
        <span className="ui-tx__title">{item.title}</span>
        <span className="ui-subtext">{item.subtitle}</span>
      </td>
      <td className="act-cell act-cell--amount">
        <span className={cx('ui-tx__amount', 'ui-tabular', `ui-amount--${item.amountTone}`)}>{item.amount}</span>
        {item.secondary && <span className="act-secondary ui-tabular">{item.secondary}</span>}
      </td>
      <td className="act-cell act-cell--status">{chip && <span className={cx('ui-tx__status', 'act-chip', `ui-tx__status--${item.status}`)}>{chip}</span>}</td>
      <td className="act-cell act-cell--chev">
        <Icon name="chevron-right" size={16} />
      </td>
    </tr>
  );
});

export function HistoryScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { key } = useParams({ strict: false }) as { key?: string };
  const wide = useWideLayout();
  const fiatCode = useAppSelector((s) => s.preferences.displayCurrency);
  const [filter, setFilter] = useState<HistoryFilter>('all');
  const feed = useActivityFeed({ filter });
  const loadRef = useRef(feed.load);
  loadRef.current = feed.load;

  useEffect(() => {
    void loadRef.current();
  }, [filter]);

  const items = useMemo(() => feed.views.map((v) => applyOnHold(v, t)), [feed.views, t]);
  const entries = useMemo(() => historyEntries(groupByDay(items)), [items]);
  const windowed = useWindowedList({
    count: entries.length,
    estimate: (i) => (entries[i]?.day ? 44 : 64),
    getKey: (i) => {
      const entry = entries[i];
      return entry?.day ? `day:${entry.day.dayKey}` : (entry?.item?.key ?? i);
    },
    focusable: (i) => entries[i]?.item !== undefined,
  });
  const selected = useMemo(() => {
    if (!key) return null;
    const found = feed.find(key) ?? (key.includes('%') ? feed.find(decodeKey(key)) : null);
    return found ? applyOnHold(found, t) : null;
  }, [key, feed, t]);

  const open = useCallback((item: ActivityItem) => void navigate({ to: '/history/$key', params: { key: item.detailKey } }), [navigate]);
  const close = () => void navigate({ to: '/history' });

  const { exporting, exportCsv } = useHistoryExport(items, fiatCode);

  let body;
  if (items.length === 0 && feed.error) {
    body = (
      <div className="ui-empty-state" data-e2e="history-error">
        <Icon name="wifi-off" size={28} />
        <p className="ui-empty-state__title">{t('history.error.title')}</p>
        <p className="ui-empty-state__body">{t('history.error.body')}</p>
        <Button variant="secondary" icon="refresh-cw" onClick={() => void feed.load()}>
          {t('common.retry')}
        </Button>
      </div>
    );
  } else if (items.length === 0 && feed.loading) {
    body = (
      <div className="ui-skeletons" aria-busy="true" data-e2e="history-loading">
        {[0, 1, 2, 3].map((i) => (
          <span key={i} className="ui-skeleton ui-skeleton--row" />
        ))}
      </div>
    );
  } else if (items.length === 0 && filter === 'all') {
    body = (
      <div className="ui-empty-state" data-e2e="history-empty">
        <Icon name="history" size={28} />
        <p className="ui-empty-state__title">{t('history.empty.title')}</p>
        <p className="ui-empty-state__body">{t('history.empty.body')}</p>
        <Button variant="primary" icon="arrow-down-left" onClick={() => void navigate({ to: '/receive' })}>
          {t('history.empty.deposit')}
        </Button>
      </div>
    );
  } else if (items.length === 0) {
    body = (
      <div className="ui-empty-state" data-e2e="history-empty-filter">
        <Icon name="search" size={28} />
        <p className="ui-empty-state__title">{t('history.empty.filtered')}</p>
        {feed.hasMore && <p className="ui-empty-state__body">{t('history.empty.filteredMore')}</p>}
        <div className="ui-empty-state__actions">
          {feed.hasMore && (
            <Button variant="secondary" loading={feed.loading} onClick={() => void feed.loadMore()}>
              {t('history.loadMore')}
            </Button>
          )}
          <Button variant="ghost" onClick={() => setFilter('all')}>
            {t('history.empty.clearFilter')}
          </Button>
        </div>
      </div>
    );
  } else {
    body = (
      <>
        <table className="act-table" data-e2e="history-table">
          <tbody ref={windowed.listRef} onKeyDown={windowed.onKeyDown} onFocus={windowed.onFocus} onBlur={windowed.onBlur}>
            <SpacerRow height={windowed.before} columns={5} />
            {windowed.entries.map(({ index }) => {
              const entry = entries[index]!;
              if (entry.day) {
                return (
                  <tr key={`day:${entry.day.dayKey}`} className="act-day" data-index={index} ref={windowed.measure}>
                    <th colSpan={5} scope="colgroup">
                      {dayLabel(entry.day.dayKey, entry.day.at, t, i18n.language)}
                    </th>
                  </tr>
                );
              }
              const item = entry.item!;
              return (
                <HistoryRow
                  key={item.key}
                  item={item}
                  index={index}
                  selected={selected?.detailKey === item.detailKey}
                  onOpen={open}
                  measure={windowed.measure}
                />
              );
            })}
            <SpacerRow height={windowed.after} columns={5} />
          </tbody>
        </table>
        {feed.hasMore && (
          <div className="act-more">
            <Button variant="secondary" loading={feed.loading} data-e2e="history-more" onClick={() => void feed.loadMore()}>
              {t('history.loadMore')}
            </Button>
          </div>
        )}
      </>
    );
  }

  const detail = selected ? (
    <TxDetailPanel view={selected} ctx={feed.ctx} onClose={wide ? close : undefined} />
  ) : key && !feed.loading ? (
    <p className="act-pick">{t('txDetail.notFound')}</p>
  ) : (
    <p className="act-pick">{t('desktop:history.pickRow')}</p>
  );

  return (
    <div className={cx('ui-page', wide && 'act-page--wide')} data-e2e="history-screen">
      <header className="ui-titlebar">
        <h1 className="ui-titlebar__title">{t('history.title')}</h1>
        <Button variant="secondary" icon="download" disabled={items.length === 0} loading={exporting} data-e2e="history-export" onClick={() => void exportCsv()}>
          {t('desktop:history.exportCsv')}
        </Button>
      </header>
      <SegmentedControl
        className="ui-filters"
        ariaLabel={t('history.title')}
        value={filter}
        onChange={setFilter}
        options={FILTERS.map((f) => ({ value: f, label: t(`history.filters.${f}`) }))}
      />
      <div className="act-layout">
        <section className="ui-card act-list">{body}</section>
        {wide && (
          <aside className="ui-card act-side" data-e2e="history-side">
            {detail}
          </aside>
        )}
      </div>
      {!wide && (
        <Dialog open={Boolean(key)} onClose={close} title={t('txDetail.title.generic')} closeLabel={t('a11y.close')}>
          {selected ? <TxDetailPanel view={selected} ctx={feed.ctx} /> : <p className="act-pick">{feed.loading ? '' : t('txDetail.notFound')}</p>}
        </Dialog>
      )}
    </div>
  );
}
