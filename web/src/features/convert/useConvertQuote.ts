// Quote life on the convert screen: the debounced request, the countdown with renewal, and accept.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isStaleAnswer } from '../../shared/store/accountEpoch';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { toast } from '../../shared/ui/toast';
import { fetchWallets } from '../../data/wallet/walletSlice';
import { QUOTE_DEBOUNCE_MS, quoteMatches, secondsLeft } from './convertModel';
import {
  acceptQuote,
  checkAcceptedQuote,
  clearQuote,
  convertErrorKey,
  fetchHistory,
  HISTORY_COVERS_MS,
  historyCovers,
  isQuoteStale,
  loadPendingAccept,
  needsHistoryCheck,
  requestQuote,
  type Conversion,
  type ConvertPair,
  type ConvertQuote,
} from '../../data/convert/convertSlice';

export interface QuoteInput {
  pair: ConvertPair | null;
  // The typed amount as a decimal text and its value.
  amount: string;
  q: number;
  valid: boolean;
}

export function useConvertQuote({ pair, amount, q, valid }: QuoteInput) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const quote = useAppSelector((s) => s.convert.quote);
  const expiresAt = useAppSelector((s) => s.convert.quoteExpiresAtMs);
  const quoteLoading = useAppSelector((s) => s.convert.quoteLoading);
  const accepting = useAppSelector((s) => s.convert.accepting);
  const acceptCheck = useAppSelector((s) => s.convert.acceptCheck);
  const uid = useAppSelector((s) => s.auth.user?.uid || null);
  const signedIn = useAppSelector((s) => s.auth.isAuthenticated);
  const readFor = useAppSelector((s) => s.convert.acceptCheckUid);
  // Set before the first await: a second press in the same moment finds it taken.
  const inFlight = useRef(false);
  const acceptedAtRef = useRef(0);
  acceptedAtRef.current = acceptCheck?.acceptedAt ?? 0;
  const [now, setNow] = useState(() => Date.now());
  const from = pair?.from ?? null;
  const to = pair?.to ?? null;

  // While an earlier accept's outcome is being looked for, or before the user's stored one was
  // read, the form is held: no price is asked for, counted down or offered.
  const held = acceptCheck !== null || (uid !== null && readFor !== uid);
  const ask = useCallback(() => {
    if (from && to && valid && !held) void dispatch(requestQuote({ from, to, amount_in: amount }));
  }, [dispatch, from, to, amount, valid, held]);

  // One request 400 ms after the last change; an invalid input has no quote.
  useEffect(() => {
    if (!valid || !from || !to || held) {
      dispatch(clearQuote());
      return;
    }
    const timer = setTimeout(ask, QUOTE_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [dispatch, ask, valid, from, to, held]);

  useEffect(() => () => void dispatch(clearQuote()), [dispatch]);

  // The clock restarts with each quote, so its seconds count from when the quote arrived.
  useEffect(() => {
    setNow(Date.now());
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, [expiresAt]);

  const matching = !held && quoteMatches(quote, pair, q) ? quote : null;
  const left = matching ? secondsLeft(expiresAt, now) : 0;

  // Prices renew by themselves once the matching quote has run out.
  useEffect(() => {
    if (matching && left === 0 && !quoteLoading && !accepting) ask();
  }, [matching, left, quoteLoading, accepting, ask]);

  // Looks for the quote's conversion in the history; one that failed there booked nothing.
  const check = useCallback(
    async (quoteId: string, fresh: boolean) => {
      const action = await dispatch(checkAcceptedQuote({ quoteId, fresh }));
      if (!checkAcceptedQuote.fulfilled.match(action) || isStaleAnswer(action)) return;
      if (action.payload.failed) toast.error(t('convert.errors.generic'));
      else if (!action.payload.conversion && !action.payload.unsettled && historyCovers(acceptedAtRef.current, action.payload.askedAt)) toast.info(t('convert.check.notBooked'));
    },
    [dispatch, t],
  );

  // The user's accept of unknown outcome from before a reload or sign-out: one look at the history.
  const reading = useRef<string | null>(null);
  useEffect(() => {
    if (!uid || !signedIn || readFor === uid || reading.current === uid) return;
    reading.current = uid;
    void dispatch(loadPendingAccept()).then((action) => {
      reading.current = null;
      if (!loadPendingAccept.fulfilled.match(action) || isStaleAnswer(action) || !action.payload.record) return;
      const restored = action.payload.record.quoteId;
      acceptedAtRef.current = action.payload.record.acceptedAt;
      void check(restored, true);
    });
  }, [dispatch, uid, signedIn, readFor, check]);

  const accept = useCallback(
    async (onDone: (conversion: Conversion, quote: ConvertQuote) => void) => {
      if (!matching || accepting || acceptCheck || inFlight.current) return;
      if (secondsLeft(expiresAt, Date.now()) === 0) {
        ask();
        return;
      }
      inFlight.current = true;
      let action;
      try {
        action = await dispatch(acceptQuote(matching.quote_id));
      } finally {
        inFlight.current = false;
      }
      if (isStaleAnswer(action) || (acceptQuote.rejected.match(action) && action.meta.condition)) return;
      if (acceptQuote.fulfilled.match(action)) {
        void dispatch(fetchWallets());
        void dispatch(fetchHistory());
        onDone(action.payload, matching);
        return;
      }
      const error = action.payload;
      if (needsHistoryCheck(error)) {
        // Maybe booked: the history tells, before anything else is accepted.
        void check(matching.quote_id, false);
      } else if (isQuoteStale(error)) {
        toast.info(t('convert.toast.expired'));
        ask();
      } else {
        toast.error(t(convertErrorKey(error)));
      }
    },
    [matching, accepting, acceptCheck, expiresAt, ask, check, dispatch, t],
  );

  // From the uncertain state, the user asks for a fresh look at the history. It can tell that
  // nothing was booked only from `sureAt` on.
  const recheck = useCallback(() => {
    if (acceptCheck?.phase === 'uncertain') void check(acceptCheck.quoteId, true);
  }, [acceptCheck, check]);

  const sureAt = acceptCheck ? acceptCheck.acceptedAt + HISTORY_COVERS_MS : null;
  // Once the history can tell for sure, it is asked by itself: the countdown ends in an answer.
  const uncertainId = acceptCheck?.phase === 'uncertain' ? acceptCheck.quoteId : null;
  useEffect(() => {
    if (uncertainId === null || sureAt === null) return undefined;
    const wait = sureAt - Date.now();
    if (wait < 0) return undefined;
    const timer = setTimeout(() => void check(uncertainId, true), wait + 1);
    return () => clearTimeout(timer);
  }, [uncertainId, sureAt, check]);
  return { quote: matching, secondsLeft: left, quoteLoading: held ? false : quoteLoading, accepting, accept, acceptCheck, recheck, sureAt, now, held };
}
