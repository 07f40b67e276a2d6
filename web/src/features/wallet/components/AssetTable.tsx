// The user's assets as a table: balance, value and 24-hour change per coin.
import { useNavigate } from '@tanstack/react-router';
import { memo, useCallback, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { MASK, NO_VALUE } from '../../../shared/format/formatters';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { SpacerRow, useWindowedList } from '../../../shared/ui/useWindowedList';
import type { AssetRow } from '../assetRows';
import { changeText } from '../change24h';
import { useAssetRows } from '../hooks/useAssetRows';
import { useTickers24h } from '../hooks/useTickers24h';
import '../wallet.css';
import { coinOf } from '../../../shared/coins';

export interface AssetTableProps {
  top?: number;
  search?: string;
  includeHidden?: boolean;
}

interface AssetRowViewProps {
  row: AssetRow;
  pct: number | undefined;
  hidden: boolean;
  lang: string;
  index: number;
  measure: (element: Element | null) => void;
  onOpen: (code: string) => void;
}

const AssetRowView = memo(function AssetRowView({ row, pct, hidden, lang, index, measure, onOpen }: AssetRowViewProps) {
  const base = coinOf(row.code);
  const change = pct === undefined ? null : changeText(pct, lang);
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(row.code);
    }
  };
  return (
    <tr
      tabIndex={0}
      className={cx('wl-row', row.total === 0 && 'wl-row--zero')}
      aria-label={`${row.name} ${hidden ? MASK : row.amountText}`}
      onClick={() => onOpen(row.code)}
      onKeyDown={onKey}
      data-e2e="asset-row"
      data-code={row.code}
      data-index={index}
      ref={measure}
    >
      <td>
        <span className="wl-asset">
          <CoinIcon code={row.code} iconUrl={row.iconUrl} badge={row.networkBadge} />
          <span className="wl-asset__text">
            <span className="wl-asset__name">{row.name}</span>
            <span className="wl-asset__code">
              {base.toUpperCase()}
              {row.networkTag ? ` · ${row.networkTag}` : ''}
            </span>
          </span>
        </span>
      </td>
      <td className="wl-num ui-tabular" data-e2e="asset-amount">
        {hidden ? MASK : row.amountText}
      </td>
      <td className="wl-num ui-tabular">{hidden ? MASK : (row.fiatText ?? NO_VALUE)}</td>
      <td className={cx('wl-num', 'wl-table__change', change && `wl-tone--${change.tone}`)}>
        {change ? (
          <span className="wl-change">
            {change.tone !== 'muted' && <Icon name={change.tone === 'negative' ? 'trending-down' : 'trending-up'} size={14} />}
            {change.text}
          </span>
        ) : (
          NO_VALUE
        )}
      </td>
      <td className="wl-table__arrow">
        <Icon name="chevron-right" size={16} />
      </td>
    </tr>
  );
});

export function AssetTable({ top, search, includeHidden }: AssetTableProps) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const navigate = useNavigate();
  const { rows, hidden } = useAssetRows({ top, search, includeHidden });
  const { byCode } = useTickers24h(lang);

  const windowed = useWindowedList({ count: rows.length, estimate: () => 60, getKey: (i) => rows[i]?.code ?? i });
  const open = useCallback((code: string) => void navigate({ to: '/assets/$id', params: { id: code } }), [navigate]);

  if (rows.length === 0) return <p className="ui-empty">{t('desktop:assets.empty')}</p>;

  return (
    <table className="wl-table" data-e2e="asset-table">
      <thead>
        <tr>
          <th scope="col">{t('desktop:assets.columns.asset')}</th>
          <th scope="col" className="wl-num">
            {t('desktop:assets.columns.balance')}
          </th>
          <th scope="col" className="wl-num">
            {t('desktop:assets.columns.value')}
          </th>
          <th scope="col" className="wl-num wl-table__change">
            {t('desktop:assets.columns.change')}
          </th>
          {/* The arrow column is decoration: no header of its own. */}
          <td className="wl-table__arrow" aria-hidden="true" />
        </tr>
      </thead>
      <tbody ref={windowed.listRef} onKeyDown={windowed.onKeyDown} onFocus={windowed.onFocus} onBlur={windowed.onBlur}>
        <SpacerRow height={windowed.before} columns={5} />
        {windowed.entries.map(({ index }) => {
          const row = rows[index]!;
          return (
            <AssetRowView
              key={row.code}
              row={row}
              pct={byCode[coinOf(row.code)]}
              hidden={hidden}
              lang={lang}
              index={index}
              measure={windowed.measure}
              onOpen={open}
            />
          );
        })}
        <SpacerRow height={windowed.after} columns={5} />
      </tbody>
    </table>
  );
}
