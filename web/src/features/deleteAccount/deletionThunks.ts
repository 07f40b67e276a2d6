// Collecting what the deletion check needs, sending the deletion, and finding out what became of
// an attempt whose answer never arrived.
import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../../api/client';
import { API_ENDPOINTS, EARN_ENDPOINTS } from '../../api/endpoints';
import { backendClock } from '../../api/backendClock';
import { getBridge, hasBridge } from '../../bridge/registry';
import { setPendingDeletionResolver } from './pendingDeletion';
import { accountDeleted } from '../../data/auth/authActions';
import { setDeletingAccount, setDeletionUncertainAt } from '../../data/auth/authSlice';
import { deletionEligibility, type DeletionInput, type DeletionVerdict, type DustRow } from './deletion';
import {
  classifyDeletionError,
  deletionPending,
  failureFacts,
  INVALID_SESSION,
  probeResultOf,
  serverBlockersOf,
  type DeletionOutcome,
  type ProbeResult,
} from './outcome';

export const PAGE_SIZE = 1000;
export const MAX_PAGES = 5;
export const MAX_EARN_POSITIONS = 100;

type Get = (path: string, params?: Record<string, unknown>) => Promise<unknown>;

const get: Get = async (path, params) =>
  (await apiClient.get(path, params ? { params, skipAuthLogout: true } : { skipAuthLogout: true })).data;

// Pages 1..5 of 1,000 rows; a short page ends the list, five full ones leave it unknown.
export async function readPaged(fetch: Get, path: string, query: Record<string, unknown>): Promise<unknown[] | null> {
  const rows: unknown[] = [];
  for (let page = 1; page <= MAX_PAGES; page++) {
    let data: unknown;
    try {
      data = await fetch(path, { ...query, limit: PAGE_SIZE, page });
    } catch {
      return null;
    }
    if (!Array.isArray(data)) return null;
    rows.push(...data);
    if (data.length < PAGE_SIZE) return rows;
  }
  return null;
}

export async function collectDeletionData(fetch: Get = get): Promise<DeletionInput> {
  const earn = async (): Promise<unknown[] | null> => {
    try {
      const positions = (((await fetch(EARN_ENDPOINTS.POSITIONS)) ?? {}) as { positions?: unknown }).positions;
      return Array.isArray(positions) && positions.length < MAX_EARN_POSITIONS ? positions : null;
    } catch {
      return null;
    }
  };
  const [balances, transactions, earnPositions] = await Promise.all([
    readPaged(fetch, API_ENDPOINTS.BALANCES, { nonzero: 'true' }),
    readPaged(fetch, API_ENDPOINTS.TRANSACTIONS, { order_by: 'desc' }),
    earn(),
  ]);
  return { balances, transactions, earnPositions };
}

// `now` is the backend's time, as the answers just read tell it (null while none has).
export async function checkDeletion(fetch: Get = get, now: () => number | null = () => backendClock.backendNow()): Promise<DeletionVerdict> {
  return deletionEligibility(await collectDeletionData(fetch), now());
}

export async function probeAccount(): Promise<ProbeResult> {
  try {
    await apiClient.get(API_ENDPOINTS.USER_PROFILE, { skipAuthLogout: true });
    return 'alive';
  } catch (failure) {
    return probeResultOf(failure);
  }
}

interface AuthView {
  auth: { deletionUncertainAt: number | null; deletingAccount: boolean };
}

export interface DeleteAccountArgs {
  password: string;
  otpCode: string | null;
  waivedDust: DustRow[];
}

export interface DeleteAccountRejection {
  outcome: Exclude<DeletionOutcome, 'deleted'>;
  serverBlockers?: unknown[];
}

async function ignoring(call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch {
    // best effort
  }
}

export const finishAccountDeletion = createAsyncThunk('auth/finishAccountDeletion', async (_arg: void, { dispatch }) => {
  dispatch(accountDeleted());
  if (!hasBridge()) return;
  const bridge = getBridge();
  await ignoring(() => bridge.auth.clearDevice());
  await ignoring(() => bridge.auth.logout({ reason: 'account_deleted' }));
});

export const deleteAccount = createAsyncThunk<void, DeleteAccountArgs, { state: AuthView; rejectValue: DeleteAccountRejection }>(
  'auth/deleteAccount',
  async ({ password, otpCode, waivedDust }, { dispatch, getState, rejectWithValue }) => {
    const hadPending = deletionPending(getState().auth.deletionUncertainAt, Date.now());
    dispatch(setDeletingAccount(true));
    const body: Record<string, unknown> = { password };
    const code = (otpCode ?? '').trim();
    if (code) body.otp_code = code;
    if (waivedDust.length > 0) body.waived_dust = waivedDust.map((d) => ({ currency: d.currency, balance: d.balance }));

    let outcome: DeletionOutcome = 'deleted';
    let serverBlockers: unknown[] | undefined;
    let keepMark = false;
    try {
      await apiClient.delete(API_ENDPOINTS.USER_PROFILE, { data: body, skipAuthLogout: true });
    } catch (failure) {
      outcome = classifyDeletionError(failure);
      serverBlockers = serverBlockersOf(failure);
      // After an unanswered attempt, "invalid session" may mean the account is gone, or only
      // that the session ran out: only the probe's clear answer decides, and the mark stays.
      if (outcome === 'sessionExpired' && hadPending && failureFacts(failure).codes.includes(INVALID_SESSION)) {
        keepMark = true;
        if ((await probeAccount()) === 'deleted') outcome = 'deleted';
      }
      if (outcome === 'uncertain') {
        const probe = await probeAccount();
        outcome = probe === 'deleted' ? 'deleted' : probe === 'alive' ? 'network' : 'uncertain';
      }
    }

    if (outcome === 'uncertain' || outcome === 'network') dispatch(setDeletionUncertainAt(Date.now()));
    else if (outcome !== 'rateLimited' && !(keepMark && outcome === 'sessionExpired')) dispatch(setDeletionUncertainAt(null));
    dispatch(setDeletingAccount(false));

    if (outcome === 'deleted') {
      await dispatch(finishAccountDeletion());
      return;
    }
    if (outcome === 'sessionExpired' && hasBridge()) await ignoring(() => getBridge().auth.logout({ reason: 'session_expired' }));
    return rejectWithValue(serverBlockers ? { outcome, serverBlockers } : { outcome });
  },
);

export type PendingResolution = 'none' | 'deleted' | 'alive' | 'uncertain';

export const resolvePendingDeletion = createAsyncThunk<PendingResolution, void, { state: AuthView }>(
  'auth/resolvePendingDeletion',
  async (_arg, { dispatch, getState }) => {
    if (!deletionPending(getState().auth.deletionUncertainAt, Date.now())) return 'none';
    const probe = await probeAccount();
    if (probe === 'deleted') {
      await dispatch(finishAccountDeletion());
      return 'deleted';
    }
    if (probe === 'alive') {
      dispatch(setDeletionUncertainAt(null));
      return 'alive';
    }
    return 'uncertain';
  },
);

setPendingDeletionResolver((dispatch) => dispatch(resolvePendingDeletion()).unwrap());
