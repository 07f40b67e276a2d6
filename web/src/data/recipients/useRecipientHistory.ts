// Recent recipients of a coin, read from its withdrawals in the per-coin transaction cache.
import { useCallback, useEffect, useMemo } from 'react';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { fetchCoinTransactions, type Transaction } from '../transactions/transactionsSlice';
import { coinCurrencies } from '../wallet/records';
import type { Beneficiary } from './beneficiary';
import { buildRecipientHistory, type RecipientHistory } from './history';
import type { LoadState } from './verdict';
import { coinOf } from '../../shared/coins';

export interface RecipientHistoryView extends RecipientHistory {
  feedState: LoadState;
  rows: Transaction[];
  reload: () => Promise<void>;
}

export function useRecipientHistory(
  coin: string | null | undefined,
  effId: string | null | undefined,
  active: readonly Beneficiary[],
  ownAddress: string | null | undefined,
  limit = 5,
): RecipientHistoryView {
  const dispatch = useAppDispatch();
  const parent = coinOf(coin);
  const record = useAppSelector((s) => s.currency.currencies.find((c) => c.id.toLowerCase() === parent));
  const cache = useAppSelector((s) => (parent ? s.transactions.byParent[parent] : undefined));
  const currencies = useMemo(() => (parent ? coinCurrencies(parent, record) : []), [parent, record]);
  const currencyKey = currencies.join(',');

  const reload = useCallback(async () => {
    if (!parent) return;
    await dispatch(fetchCoinTransactions({ parent, currencies: currencyKey.split(','), limit: 20 }));
  }, [dispatch, parent, currencyKey]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const wanted = String(effId ?? '').toLowerCase();
  let feedState: LoadState;
  if (!parent) feedState = 'loading';
  else if (cache?.error || (cache?.failed ?? []).some((id) => id.toLowerCase() === wanted)) feedState = 'error';
  else if (!cache || cache.loading) feedState = 'loading';
  else feedState = 'ok';

  const rows = useMemo(
    () => (cache?.items ?? []).filter((row) => row.type === 'withdraw' && coinOf(String(row.currency ?? '')) === parent),
    [cache, parent],
  );
  const history = useMemo(
    () => buildRecipientHistory(rows, wanted, active, ownAddress, feedState, limit),
    [rows, wanted, active, ownAddress, feedState, limit],
  );
  return { ...history, feedState, rows, reload };
}
