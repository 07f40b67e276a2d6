// The deposit address of one network currency, asked for until the backend has prepared it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { depositAddressOf } from '../../data/wallet/networks';
import { generateDepositAddress } from '../../data/wallet/walletSlice';

export const ADDRESS_ATTEMPTS = 15;
export const ADDRESS_RETRY_MS = 4_000;

export interface DepositAddressState {
  address: string | null;
  pending: boolean;
  failed: boolean;
  request: () => Promise<void>;
  ready: boolean;
}

interface Series {
  cancelled: boolean;
  timer?: ReturnType<typeof setTimeout>;
}

const usable = (address: string | null | undefined): address is string => typeof address === 'string' && address !== '';

export function useDepositAddress(coin: string, currencyId: string | null | undefined): DepositAddressState {
  const dispatch = useAppDispatch();
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const record = currencyId ? depositAddressOf(wallets, coin, currencyId) : null;
  const address = usable(record?.address) ? record.address : null;
  const ready = wallets.length > 0;

  const [requesting, setRequesting] = useState(false);
  const [failed, setFailed] = useState(false);
  const requestingRef = useRef(false);
  const lastAttempted = useRef<string | null>(null);
  const series = useRef<Series | null>(null);
  // A new object for every selection; answers compare it to know whether they still count.
  const selection = useRef<object>({});
  const addressRef = useRef(address);
  addressRef.current = address;

  const markRequesting = (value: boolean) => {
    requestingRef.current = value;
    setRequesting(value);
  };

  const attemptOnce = useCallback(
    async (id: string): Promise<boolean> => {
      try {
        const answer = await dispatch(generateDepositAddress({ currency: id })).unwrap();
        return usable(answer.address);
      } catch {
        return false;
      }
    },
    [dispatch],
  );

  // A change of selection (or unmount) stops the running series; its flags start afresh.
  useEffect(() => {
    selection.current = {};
    markRequesting(false);
    setFailed(false);
    return () => {
      if (series.current) {
        series.current.cancelled = true;
        clearTimeout(series.current.timer);
        series.current = null;
      }
      lastAttempted.current = null;
    };
  }, [coin, currencyId]);

  useEffect(() => {
    if (address || !currencyId || !ready || lastAttempted.current === currencyId) return;
    lastAttempted.current = currencyId;
    const run: Series = { cancelled: false };
    series.current = run;
    setFailed(false);
    const attempt = async (n: number) => {
      if (run.cancelled) return;
      if (addressRef.current) {
        markRequesting(false);
        return;
      }
      markRequesting(true);
      const got = await attemptOnce(currencyId);
      if (run.cancelled) return;
      if (got) {
        markRequesting(false);
      } else if (n < ADDRESS_ATTEMPTS) {
        run.timer = setTimeout(() => void attempt(n + 1), ADDRESS_RETRY_MS);
      } else {
        markRequesting(false);
        setFailed(true);
      }
    };
    void attempt(1);
  }, [address, currencyId, ready, attemptOnce]);

  const request = useCallback(async () => {
    if (!currencyId || requestingRef.current) return;
    const asked = selection.current;
    markRequesting(true);
    setFailed(false);
    const got = await attemptOnce(currencyId);
    if (asked !== selection.current) return;
    // No address after a manual attempt keeps the retry on screen: no automatic attempt follows it.
    if (!got) setFailed(true);
    markRequesting(false);
  }, [currencyId, attemptOnce]);

  return {
    address,
    pending: !address && (requesting || record?.state === 'pending'),
    failed: !address && failed,
    request,
    ready,
  };
}
