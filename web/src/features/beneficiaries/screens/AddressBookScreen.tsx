import { memo, useCallback, useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from '@tanstack/react-router';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { AddressFingerprint, Button, CoinIcon, CopyButton, Dialog, Icon, SpacerRow, toast, useWindowedList } from '../../../shared/ui';
import { beneficiaryAddress, beneficiaryName, parentOf } from '../../../data/recipients';
import { fetchCurrencies } from '../../../data/currency/currencySlice';
import type { CurrencyRecord } from '../../../data/wallet/records';
import { deleteBeneficiary, fetchBeneficiaries, type Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { networkShortName } from '../coins';
import { BeneficiaryActivationDialog } from '../dialogs/BeneficiaryActivationDialog';
import { NewBeneficiaryDialog } from '../dialogs/NewBeneficiaryDialog';
import '../addressBook.css';

export function shortAddress(address: string): string {
  return address.length > 18 ? `${address.slice(0, 8)}…${address.slice(-6)}` : address;
}

// The shown entries of a list, each sorted by name, with the text a search looks in; made once
// per list, so that a key typed in the search only filters.
interface Sorted {
  active: Beneficiary[];
  pending: Beneficiary[];
  haystack: Map<Beneficiary, string[]>;
}

const sortedBooks = new WeakMap<readonly Beneficiary[], Sorted>();
const byNameCollator = new Intl.Collator();

function sortedBook(list: readonly Beneficiary[]): Sorted {
  let sorted = sortedBooks.get(list);
  if (!sorted) {
    const shown = list.filter((b) => b.state === 'active' || b.state === 'pending');
    const names = new Map(shown.map((b) => [b, beneficiaryName(b)]));
    const byName = (a: Beneficiary, b: Beneficiary) => byNameCollator.compare(names.get(a)!, names.get(b)!);
    sorted = {
      active: shown.filter((b) => b.state === 'active').sort(byName),
      pending: shown.filter((b) => b.state === 'pending').sort(byName),
      haystack: new Map(shown.map((b) => [b, [names.get(b)!, beneficiaryAddress(b), String(b.currency)].map((x) => x.toLowerCase())])),
    };
    sortedBooks.set(list, sorted);
  }
  return sorted;
}

export function filterBook(list: readonly Beneficiary[], search: string): { active: Beneficiary[]; pending: Beneficiary[] } {
  const { active, pending, haystack } = sortedBook(list);
  const needle = search.trim().toLowerCase();
  if (!needle) return { active, pending };
  const keep = (b: Beneficiary) => haystack.get(b)!.some((part) => part.includes(needle));
  return { active: active.filter(keep), pending: pending.filter(keep) };
}

// The ticker, and the network's short name when the coin has several networks.
export function beneficiarySubtitle(b: Beneficiary, coin: CurrencyRecord | undefined): string {
  const parent = parentOf(b.currency);
  const ticker = parent.toUpperCase();
  const networks = coin?.networks ?? [];
  if (networks.length < 2) return ticker;
  const wanted = String(b.currency).toLowerCase();
  const match = networks.find((n) => {
    const id = typeof n?.network_currency?.id === 'string' ? n.network_currency.id.toLowerCase() : parent;
    return id === wanted;
  });
  const name = typeof match?.name === 'string' ? match.name : '';
  if (!name) return ticker;
  return `${ticker} · ${networkShortName(name, typeof match?.long_name === 'string' ? match.long_name : null)}`;
}

interface BookRowProps {
  b: Beneficiary;
  coin: CurrencyRecord | undefined;
  index: number;
  measure: (element: Element | null) => void;
  onActivate: (b: Beneficiary) => void;
  onDelete: (b: Beneficiary) => void;
}

// One entry; drawn again only when the entry or its coin changes.
const BookRow = memo(function BookRow({ b, coin, index, measure, onActivate, onDelete }: BookRowProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const address = beneficiaryAddress(b);
  const isPending = b.state === 'pending';
  const suffix = String(b.currency).includes('.') ? String(b.currency).split('.').slice(1).join('.').toUpperCase().slice(0, 3) : undefined;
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
          <CoinIcon code={parentOf(b.currency)} iconUrl={coin?.icon_url} size="sm" badge={suffix} />
          <div className="ab-name">
            <span className="ab-name__title">{beneficiaryName(b)}</span>
            <span className="ab-name__sub">{beneficiarySubtitle(b, coin)}</span>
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

// The list as drawn: the active entries, then a header and the pending ones.
type BookEntry = { b: Beneficiary } | { section: true };

export function AddressBookScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const { beneficiaries, loading, error } = useAppSelector((s) => s.beneficiaries);
  const currencies = useAppSelector((s) => s.currency.currencies);
  const [search, setSearch] = useState('');
  const [adding, setAdding] = useState(false);
  const [activating, setActivating] = useState<Beneficiary | null>(null);
  const [deleting, setDeleting] = useState<Beneficiary | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);

  const currenciesLoading = useAppSelector((s) => s.currency.loading);

  useEffect(() => {
    void dispatch(fetchBeneficiaries());
  }, [dispatch]);

  // Coin names, icons and networks come from the currency list.
  useEffect(() => {
    if (currencies.length === 0 && !currenciesLoading) void dispatch(fetchCurrencies());
    // Once per visit: a failed list is not asked for again in a loop.
  }, [dispatch]); // eslint-disable-line react-hooks/exhaustive-deps

  const stored = useMemo(() => beneficiaries.filter((b) => b.state !== 'archived'), [beneficiaries]);
  const { active, pending } = useMemo(() => filterBook(beneficiaries, search), [beneficiaries, search]);
  const coins = useMemo(() => new Map(currencies.map((c) => [c.id.toLowerCase(), c])), [currencies]);
  const coinOf = (b: Beneficiary) => coins.get(parentOf(b.currency));
  const entries = useMemo<BookEntry[]>(
    () => [...active.map((b) => ({ b })), ...(pending.length > 0 ? [{ section: true as const }] : []), ...pending.map((b) => ({ b }))],
    [active, pending],
  );
  const windowed = useWindowedList({
    count: entries.length,
    estimate: () => 64,
    getKey: (i) => {
      const entry = entries[i];
      return entry && 'b' in entry ? String(entry.b.id) : 'pending';
    },
    focusable: (i) => {
      const entry = entries[i];
      return entry !== undefined && 'b' in entry && entry.b.state === 'pending';
    },
  });
  const onDelete = useCallback((b: Beneficiary) => setDeleting(b), []);

  function onSaved(b: Beneficiary) {
    setAdding(false);
    if (b.state === 'pending') {
      toast.info(t('addressBook.savedPending'));
      setActivating(b);
    } else {
      toast.success(t('addressBook.saved', { name: beneficiaryName(b) }));
    }
  }

  async function confirmDelete() {
    if (!deleting || deleteBusy) return;
    setDeleteBusy(true);
    const result = await dispatch(deleteBeneficiary({ id: deleting.id, currency: deleting.currency }));
    setDeleteBusy(false);
    if (deleteBeneficiary.fulfilled.match(result)) {
      toast.success(t('addressBook.delete.done', { name: beneficiaryName(deleting) }));
      setDeleting(null);
    } else {
      toast.error(t('addressBook.delete.failed'));
    }
  }

  let body;
  if (error && beneficiaries.length === 0) {
    body = (
      <div className="ab-empty" role="alert">
        <Icon name="circle-alert" size={28} />
        <p className="ab-empty__title">{t('common.error')}</p>
        <p className="ab-empty__body">{error}</p>
      </div>
    );
  } else if (stored.length === 0 && !loading && !error) {
    body = (
      <div className="ab-empty" data-e2e="ab-empty">
        <Icon name="book-user" size={28} />
        <p className="ab-empty__title">{t('addressBook.empty.title')}</p>
        <p className="ab-empty__body">{t('addressBook.empty.body')}</p>
      </div>
    );
  } else if (stored.length > 0 && active.length === 0 && pending.length === 0) {
    body = (
      <div className="ab-empty">
        <Icon name="search" size={28} />
        <p className="ab-empty__title">{t('addressBook.noMatch')}</p>
      </div>
    );
  } else if (stored.length > 0) {
    body = (
      <table className="ab-table" data-e2e="ab-table">
        <thead>
          <tr>
            <th scope="col">{t('desktop:addressBook.columns.name')}</th>
            <th scope="col">{t('desktop:addressBook.columns.address')}</th>
            <th scope="col">{t('desktop:addressBook.columns.state')}</th>
            <th scope="col">
              <span className="ui-sr-only">{t('desktop:addressBook.columns.actions')}</span>
            </th>
          </tr>
        </thead>
        <tbody ref={windowed.listRef} onKeyDown={windowed.onKeyDown} onFocus={windowed.onFocus} onBlur={windowed.onBlur}>
          <SpacerRow height={windowed.before} columns={4} />
          {windowed.entries.map(({ index }) => {
            const entry = entries[index]!;
            if (!('b' in entry)) {
              return (
                <tr key="pending" className="ab-section" data-index={index} ref={windowed.measure}>
                  <th colSpan={4} scope="rowgroup">
                    {t('addressBook.sectionPending')}
                  </th>
                </tr>
              );
            }
            return (
              <BookRow
                key={String(entry.b.id)}
                b={entry.b}
                coin={coinOf(entry.b)}
                index={index}
                measure={windowed.measure}
                onActivate={setActivating}
                onDelete={onDelete}
              />
            );
          })}
          <SpacerRow height={windowed.after} columns={4} />
        </tbody>
      </table>
    );
  }

  return (
    <section className="ab-screen" data-e2e="address-book">
      <header className="ab-header">
        <div>
          <h1 className="ab-title">{t('addressBook.title')}</h1>
          <p className="ab-subtitle">{t('addressBook.pendingHint')}</p>
        </div>
        <Button variant="primary" icon="plus" onClick={() => setAdding(true)} data-e2e="ab-add">
          {t('addressBook.add')}
        </Button>
      </header>
      <label className="ab-search">
        <Icon name="search" size={16} />
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('addressBook.search')}
          aria-label={t('addressBook.search')}
          data-e2e="ab-search"
        />
      </label>
      <div className="ab-card">{body}</div>

      <NewBeneficiaryDialog open={adding} onClose={() => setAdding(false)} onSaved={onSaved} />
      <BeneficiaryActivationDialog beneficiary={activating} onClose={() => setActivating(null)} />
      <Dialog
        open={deleting !== null}
        onClose={() => !deleteBusy && setDeleting(null)}
        title={t('addressBook.delete.title')}
        size="sm"
        busy={deleteBusy}
        dismissible={!deleteBusy}
        footer={
          <>
            <Button variant="ghost" onClick={() => setDeleting(null)} disabled={deleteBusy}>
              {t('common.cancel')}
            </Button>
            <Button variant="danger" onClick={() => void confirmDelete()} loading={deleteBusy} data-e2e="ab-delete-confirm">
              {t('addressBook.delete.confirm')}
            </Button>
          </>
        }
      >
        {deleting && (
          <div className="ab-delete">
            <p>{t('addressBook.delete.body', { name: beneficiaryName(deleting) })}</p>
            <div className="ab-delete__address">
              <CoinIcon code={parentOf(deleting.currency)} iconUrl={coinOf(deleting)?.icon_url} size="sm" />
              <span className="ui-mono">{beneficiaryAddress(deleting)}</span>
            </div>
          </div>
        )}
      </Dialog>
    </section>
  );
}
