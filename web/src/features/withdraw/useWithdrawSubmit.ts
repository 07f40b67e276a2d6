// The send screen's submitter: one per mount, so a new coin route starts afresh.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useAppDispatch } from '../../shared/store/hooks';
import { toast } from '../../shared/ui';
import { createBeneficiary, fetchBeneficiaries } from '../beneficiaries';
import { fetchUserProfile } from '../../data/profile/profileSlice';
import type { Translate } from './errors';
import type { HoldGate } from './hold';
import { fetchLatestWithdrawals } from './reconcile';
import { createSendSubmitter, type SendSubmission, type SubmitAnswer } from './submitter';
import { submitWithdraw } from './withdrawSlice';

export const UNKNOWN_TOAST_MS = 6_000;

const newKey = () =>
  typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

export function useWithdrawSubmit(t: Translate) {
  const dispatch = useAppDispatch();
  const [busy, setBusy] = useState(false);
  const [hold, setHold] = useState<HoldGate | null>(null);
  const tRef = useRef(t);
  tRef.current = t;

  const submitter = useMemo(
    () =>
      createSendSubmitter({
        t: (key, options) => tRef.current(key, options),
        fetchLatest: (currency) => fetchLatestWithdrawals(currency),
        createBeneficiary: async (args) => {
          const action = await dispatch(createBeneficiary(args));
          return createBeneficiary.fulfilled.match(action)
            ? { ok: true, value: action.payload }
            : { ok: false, error: action.payload ?? 'Failed to create beneficiary' };
        },
        withdraw: async (withdrawData, idempotencyKey) => {
          const action = await dispatch(submitWithdraw({ withdrawData, idempotencyKey }));
          return submitWithdraw.fulfilled.match(action)
            ? { ok: true, value: action.payload.data }
            : { ok: false, error: action.payload ?? 'An unexpected error occurred' };
        },
        refetchBeneficiaries: (currency) => void dispatch(fetchBeneficiaries({ currency })),
        refetchProfile: () => void dispatch(fetchUserProfile()),
        onHold: setHold,
        sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        now: () => Date.now(),
        newKey,
      }),
    [dispatch],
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

  const notifyUnknown = useCallback((message: string, openHistory: () => void) => {
    toast.show({
      type: 'error',
      title: message,
      durationMs: UNKNOWN_TOAST_MS,
      action: { label: tRef.current('withdraw.errors.openHistory'), onPress: openHistory },
    });
  }, []);

  return {
    submit,
    prepare: useCallback((currency: string) => void submitter.prepare(currency), [submitter]),
    busy,
    hold,
    clearHold: useCallback(() => setHold(null), []),
    notifyUnknown,
    hasPendingUnknown: submitter.hasPendingUnknown,
    // True from the moment a submit starts, before any re-render.
    running: submitter.isRunning,
  };
}
