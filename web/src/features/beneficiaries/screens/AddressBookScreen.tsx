import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { Button, CoinIcon, Dialog, Icon, SpacerRow, toast, useWindowedList } from '../../../shared/ui';
import { beneficiaryAddress, beneficiaryName } from '../../../data/recipients';
import { fetchCurrencies } from '../../../data/currency/currencySlice';
import { deleteBeneficiary, fetchBeneficiaries, type Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { BeneficiaryActivationDialog } from '../dialogs/BeneficiaryActivationDialog';
import { NewBeneficiaryDialog } from '../dialogs/NewBeneficiaryDialog';
import { BookRow } from './BookRow';
import { filterBook } from './bookList';
import '../addressBook.css';
import { coinOf } from '../../../shared/coins';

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
  const coinRecordOf = (b: Beneficiary) => coins.get(coinOf(b.currency));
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
                coin={coinRecordOf(entry.b)}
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
              <CoinIcon code={coinOf(deleting.currency)} iconUrl={coinRecordOf(deleting)?.icon_url} size="sm" />
              <span className="ui-mono">{beneficiaryAddress(deleting)}</span>
            </div>
          </div>
        )}
      </Dialog>
    </section>
  );
}
