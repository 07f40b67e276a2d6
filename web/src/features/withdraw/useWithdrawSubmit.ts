// The send screen's submitter: one per mount; the unresolved sends it checks live in the store.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useStore } from 'react-redux';
import { backendClock } from '../../api/client';
import { isStaleAnswer } from '../../shared/store/accountEpoch';
import { sessionMarkOf } from '../../shared/store/sessionMark';
import { useAppDispatch } from '../../shared/store/hooks';
import { toast, type ToastType } from '../../shared/ui';
import { createBeneficiary, fetchBeneficiaries } from '../beneficiaries';
import { fetchUserProfile } from '../../data/profile/profileSlice';
import type { Translate } from './errors';
import type { HoldGate } from './hold';
import { fetchLatestWithdrawals, fetchWithdrawalsSince } from './reconcile';
import { createSendSubmitter, type CheckAnswer, type SendSubmission, type SubmitAnswer } from './submitter';
import { endUnresolvedSend, keepUnresolvedSend, loadUnresolvedSends, selectUnresolvedOf, settleUnresolvedSend, type UnresolvedSend } from './unresolved';
import { submitWithdraw, withdrawActions, type WithdrawState } from './withdrawSlice';

export const UNKNOWN_TOAST_MS = 6_000;
// The send flow's toasts: they go the moment a send is settled or a new review opens, so an old
// "couldn't confirm" never stands beside the answer.
export const SEND_TOASTS = 'send';
export const sendToast = (type: ToastType, title: string) => toast.show({ type, title, group: SEND_TOASTS });
export const dismissSendToasts = () => toast.dismissGroup(SEND_TOASTS);

const newKey = () =>
  typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

export function useWithdrawSubmit(t: Translate) {
  const dispatch = useAppDispatch();
  const store = useStore<{ auth: { isAuthenticated: boolean; user?: { uid?: string } | null; sessionEpoch: number }; withdraw: WithdrawState }>();
  const [busy, setBusy] = useState(false);
  const [hold, setHold] = useState<HoldGate | null>(null);
  const tRef = useRef(t);
  tRef.current = t;

  const submitter = useMemo(
    () =>
      createSendSubmitter({
        t: (key, options) => tRef.current(key, options),
        fetchLatest: (currency, since) => (since === undefined ? fetchLatestWithdrawals(currency) : fetchWithdrawalsSince(currency, since)),
        createBeneficiary: async (args) => {
          const action = await dispatch(createBeneficiary(args));
          return createBeneficiary.fulfilled.match(action)
            ? { ok: true, value: action.payload }
            : { ok: false, error: action.payload ?? 'Failed to create beneficiary' };
        },
        withdraw: async (withdrawData, idempotencyKey) => {
          const action = await dispatch(submitWithdraw({ withdrawData, idempotencyKey }));
          if (isStaleAnswer(action)) return { ok: false, dropped: true };
          return submitWithdraw.fulfilled.match(action)
            ? { ok: true, value: action.payload.data }
            : { ok: false, error: action.payload ?? 'An unexpected error occurred' };
        },
        refetchBeneficiaries: (currency) => void dispatch(fetchBeneficiaries({ currency })),
        refetchProfile: () => void dispatch(fetchUserProfile()),
        onHold: setHold,
        tell: (notice) => void dispatch(withdrawActions.earlierFound(notice)),
        session: () => sessionMarkOf(store.getState()),
        serverNow: () => backendClock.backendNow(),
        records: async () => {
          const action = await dispatch(loadUnresolvedSends());
          return loadUnresolvedSends.fulfilled.match(action) ? action.payload : [];
        },
        keep: async (record) => keepUnresolvedSend.fulfilled.match(await dispatch(keepUnresolvedSend(record))),
        end: async (record) => void (await dispatch(endUnresolvedSend(record))),
        settle: async (record) => void (await dispatch(settleUnresolvedSend(record))),
        sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        now: () => Date.now(),
        newKey,
      }),
    [dispatch, store],
  );

  const submit = useCallback(
    async (submission: SendSubmission, otp: string, holds?: () => boolean): Promise<SubmitAnswer> => {
      // The submitter refuses a second submit itself; only the first one drives the busy state.
      if (submitter.isRunning()) return { ok: false, failure: { kind: 'busy' } };
      setBusy(true);
      try {
        return await submitter.submit(submission, otp, holds);
      } finally {
        setBusy(false);
      }
    },
    [submitter],
  );

  const check = useCallback(
    async (record: UnresolvedSend): Promise<CheckAnswer> => {
      if (submitter.isRunning()) return { kind: 'busy' };
      setBusy(true);
      try {
        return await submitter.check(record);
      } finally {
        setBusy(false);
      }
    },
    [submitter],
  );

  // The records of this currency interrupted before a restart, looked up once (settleRestored).
  const settleRestored = useCallback(
    (currency: string) => submitter.settleRestored(selectUnresolvedOf(store.getState(), currency).filter((r) => r.interrupted)),
    [submitter, store],
  );

  const notifyUnknown = useCallback((message: string, openHistory: () => void) => {
    toast.show({
      type: 'error',
      title: message,
      group: SEND_TOASTS,
      durationMs: UNKNOWN_TOAST_MS,
      action: { label: tRef.current('withdraw.errors.openHistory'), onPress: openHistory },
    });
  }, []);

  return {
    submit,
    check,
    prepare: useCallback((currency: string) => submitter.prepare(currency), [submitter]),
    settleRestored,
    busy,
    hold,
    clearHold: useCallback(() => setHold(null), []),
    notifyUnknown,
    // True from the moment a submit starts, before any re-render.
    running: submitter.isRunning,
  };
}
