// One row of the address book: the entry, its address and state, and its actions.
import { memo, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from '@tanstack/react-router';
import { AddressFingerprint, Button, CoinIcon, CopyButton, Icon } from '../../../shared/ui';
import { beneficiaryAddress, beneficiaryName } from '../../../data/recipients';
import { networkBadgeText } from '../../../data/wallet/networks';
import type { CurrencyRecord } from '../../../data/wallet/records';
import type { Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { beneficiarySubtitle, shortAddress } from './bookList';
import { coinOf } from '../../../shared/coins';

interface BookRowProps {
  b: Beneficiary;
  coin: CurrencyRecord | undefined;
  index: number;
  measure: (element: Element | null) => void;
  onActivate: (b: Beneficiary) => void;
  onDelete: (b: Beneficiary) => void;
}

// One entry; drawn again only when the entry or its coin changes.
export const BookRow = memo(function BookRow({ b, coin, index, measure, onActivate, onDelete }: BookRowProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const address = beneficiaryAddress(b);
  const isPending = b.state === 'pending';
  const suffix = networkBadgeText(String(b.currency));
  const open = () => isPending && onActivate(b);
  const onKey = (e: KeyboardEvent) => {
    if (isPending && e.key === 'Enter' && e.target === e.currentTarget) onActivate(b);
  };
  return (
    <tr
      className={isPending ? 'ab-row ab-row--pending' : 'ab-row'}
      onClick={open}
      onKeyDown={onKey}
      tabIndex={isPending ? 0 : undefined}
      data-e2e={`ab-row-${b.id}`}
      data-state={b.state}
      data-index={index}
      ref={measure}
    >
      <td>
        <div className="ab-cell-name">
          <CoinIcon code={coinOf(b.currency)} iconUrl={coin?.icon_url} size="sm" badge={suffix} />
          <div className="ab-name">
            <span className="ab-name__title">{beneficiaryName(b)}</span>
            <span className="ui-subtext">{beneficiarySubtitle(b, coin)}</span>
          </div>
        </div>
      </td>
      <td className="ab-cell-address">
        <span className="ui-mono" title={address}>
          {shortAddress(address)}
        </span>
        <AddressFingerprint
          address={address}
          title={t('withdraw.a11y.fingerprint', { label: beneficiaryName(b), head: address.slice(0, 6), tail: address.slice(-6) })}
          className="ab-fp"
        />
      </td>
      <td className="ab-cell-state">
        {isPending ? (
          <span className="ab-state ab-state--pending">
            <Icon name="clock" size={14} />
            {t('addressBook.pendingShort')}
          </span>
        ) : (
          <span className="ab-state ab-state--active">
            <Icon name="check" size={14} />
            {t('addressBook.active')}
          </span>
        )}
      </td>
      <td className="ab-cell-actions" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
        <Button
          size="sm"
          variant="ghost"
          icon="arrow-up-right"
          aria-label={t('addressBook.menu.withdraw')}
          title={t('addressBook.menu.withdraw')}
          onClick={() => void navigate({ to: '/send/$id', params: { id: String(b.currency) }, search: { address } })}
        />
        <CopyButton
          text={address}
          toast={false}
          size="sm"
          variant="ghost"
          copiedLabel=""
          aria-label={t('addressBook.menu.copy')}
          title={t('addressBook.menu.copy')}
        />
        <Button
          size="sm"
          variant="ghost"
          icon="trash-2"
          aria-label={t('addressBook.menu.delete')}
          title={t('addressBook.menu.delete')}
          onClick={() => onDelete(b)}
          data-e2e="ab-delete"
        />
      </td>
    </tr>
  );
});
