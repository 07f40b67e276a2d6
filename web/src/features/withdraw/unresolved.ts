// Sends whose outcome is not known yet. A record is written before the withdrawal goes out and ends
// only on evidence (the withdrawal found, found failed, or a definite answer), so leaving the send
// screen, reloading the page, a lock or a sign-out never forgets it. The records live in the core's
// key-value store per user, and the withdraw slice holds the signed-in user's.
import { createAsyncThunk } from '@reduxjs/toolkit';
import { appStorage, STORAGE_KEYS } from '../../shared/storage';
import type { Beneficiary } from '../beneficiaries';
import type { WithdrawBaseline } from './reconcile';
import { sameAddress } from '../../data/recipients';
import { withdrawActions, type EarlierSendNotice, type WithdrawState } from './withdrawSlice';

export const UNRESOLVED_STORAGE_KEY = STORAGE_KEYS.unresolvedSends;

export interface StoredBaseline {
  keys: string[];
  watermark: number | null;
}

export interface UnresolvedSend {
  uid: string;
  // The Idempotency-Key the withdrawal went out with.
  key: string;
  // The answer was lost on the way, so the backend may hold the key: the same send again reuses it.
  // False when the backend answered (an error or something that is no withdrawal record).
  reuseKey: boolean;
  currency: string;
  address: string;
  gross: string;
  note: string;
  beneficiary: Beneficiary | null;
  createdHere: boolean;
  newName: string;
  // The latest withdrawals before the send, or null when they could not be read.
  baseline: StoredBaseline | null;
  // When it went out (ms).
  at: number;
  // On its way from this page right now; a record read from storage never is.
  sending: boolean;
}

interface RootView {
  auth: { user?: { uid?: string } | null };
  withdraw: WithdrawState;
}

export const toStoredBaseline = (b: WithdrawBaseline | null): StoredBaseline | null =>
  b ? { keys: [...b.keys], watermark: b.watermark } : null;
export const fromStoredBaseline = (b: StoredBaseline | null): WithdrawBaseline | null =>
  b ? { keys: new Set(b.keys), watermark: b.watermark } : null;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === 'string' ? v : null);

function readBaseline(v: unknown): StoredBaseline | null {
  if (!isObject(v) || !Array.isArray(v.keys)) return null;
  const watermark = typeof v.watermark === 'number' && Number.isFinite(v.watermark) ? v.watermark : null;
  return { keys: v.keys.filter((k): k is string => typeof k === 'string'), watermark };
}

// One stored record, or null when it is not one (a damaged entry is dropped, never guessed at).
function readRecord(uid: string, v: unknown): UnresolvedSend | null {
  if (!isObject(v)) return null;
  const key = str(v.key);
  const currency = str(v.currency);
  const address = str(v.address);
  const gross = str(v.gross);
  if (!key || !currency || !address || !gross || typeof v.at !== 'number') return null;
  const beneficiary = isObject(v.beneficiary) && (typeof v.beneficiary.id === 'number' || typeof v.beneficiary.id === 'string') ? (v.beneficiary as Beneficiary) : null;
  return {
    uid,
    key,
    reuseKey: v.reuseKey === true,
    currency,
    address,
    gross,
    note: str(v.note) ?? '',
    beneficiary,
    createdHere: v.createdHere === true,
    newName: str(v.newName) ?? '',
    baseline: readBaseline(v.baseline),
    at: v.at,
    sending: false,
  };
}

type StoredMap = Record<string, unknown[]>;

async function readMap(): Promise<StoredMap> {
  try {
    const text = await appStorage.getItem(UNRESOLVED_STORAGE_KEY);
    const parsed: unknown = text ? JSON.parse(text) : {};
    return isObject(parsed) ? (Object.fromEntries(Object.entries(parsed).filter(([, list]) => Array.isArray(list))) as StoredMap) : {};
  } catch {
    return {};
  }
}

async function readUser(uid: string): Promise<UnresolvedSend[]> {
  const list = (await readMap())[uid] ?? [];
  return list.map((v) => readRecord(uid, v)).filter((r): r is UnresolvedSend => r !== null);
}

async function writeUser(uid: string, records: UnresolvedSend[]): Promise<void> {
  try {
    const map = await readMap();
    if (records.length) map[uid] = records.map(({ sending: _sending, uid: _uid, ...rest }) => rest);
    else delete map[uid];
    await appStorage.setItem(UNRESOLVED_STORAGE_KEY, JSON.stringify(map));
  } catch {
    // The slice still holds the records for this page.
  }
}

// Storage reads and writes one after another, so no update is lost between a read and its write.
let queue: Promise<unknown> = Promise.resolve();
function serial<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

const uidOf = (state: RootView) => state.auth.user?.uid || null;

// The records of `uid`: the slice's when it holds that user's, else storage's, with the ones on
// their way from this page kept as they are.
async function recordsOf(uid: string, state: RootView): Promise<UnresolvedSend[]> {
  const held = state.withdraw.unresolved;
  if (held.uid === uid) return held.records;
  return readUser(uid);
}

// Reads the signed-in user's records into the slice (once per user; later calls answer the slice).
export const loadUnresolvedSends = createAsyncThunk<UnresolvedSend[], void, { state: RootView }>(
  'withdraw/loadUnresolved',
  (_arg, { getState, dispatch }) =>
    serial(async () => {
      const uid = uidOf(getState());
      if (!uid) return [];
      const records = await recordsOf(uid, getState());
      if (uidOf(getState()) === uid && getState().withdraw.unresolved.uid !== uid) dispatch(withdrawActions.unresolvedLoaded({ uid, records }));
      return records;
    }),
);

// Writes a record (a new one, or the same key again), for its own user whatever happens meanwhile.
export const keepUnresolvedSend = createAsyncThunk<void, UnresolvedSend, { state: RootView }>(
  'withdraw/keepUnresolved',
  (record, { getState, dispatch }) =>
    serial(async () => {
      const records = [...(await recordsOf(record.uid, getState())).filter((r) => r.key !== record.key), record];
      if (uidOf(getState()) === record.uid) dispatch(withdrawActions.unresolvedLoaded({ uid: record.uid, records }));
      await writeUser(record.uid, records);
    }),
);

// Ends a record: its outcome is known.
export const endUnresolvedSend = createAsyncThunk<void, { uid: string; key: string }, { state: RootView }>(
  'withdraw/endUnresolved',
  ({ uid, key }, { getState, dispatch }) =>
    serial(async () => {
      const records = (await recordsOf(uid, getState())).filter((r) => r.key !== key);
      if (uidOf(getState()) === uid) dispatch(withdrawActions.unresolvedLoaded({ uid, records }));
      await writeUser(uid, records);
    }),
);

const NO_RECORDS: UnresolvedSend[] = [];

// The signed-in user's unresolved sends of one currency.
export function selectUnresolvedOf(state: RootView, currency: string): UnresolvedSend[] {
  const held = state.withdraw.unresolved;
  const uid = uidOf(state);
  if (!uid || held.uid !== uid) return NO_RECORDS;
  const id = currency.toLowerCase();
  const mine = held.records.filter((r) => r.currency.toLowerCase() === id);
  return mine.length ? mine : NO_RECORDS;
}

const NO_NOTICES: EarlierSendNotice[] = [];

// The notices of earlier sends of one currency found meanwhile, for the signed-in user.
export function selectEarlierOf(state: RootView, currency: string): EarlierSendNotice[] {
  const uid = uidOf(state);
  const id = currency.toLowerCase();
  const mine = state.withdraw.earlier.filter((n) => n.uid === uid && n.currency.toLowerCase() === id);
  return mine.length ? mine : NO_NOTICES;
}

// The same send: currency, address and gross.
export const isSameSend = (r: UnresolvedSend, s: { currency: string; address: string; gross: string }) =>
  r.currency.toLowerCase() === s.currency.toLowerCase() && sameAddress(r.address, s.address) && r.gross === s.gross;

// The earlier send whose answer never came that this send would complete: it goes out as that
// send, with its key, beneficiary and note.
export function earlierSendFor(records: readonly UnresolvedSend[], s: { currency: string; address: string; gross: string }): UnresolvedSend | null {
  return records.find((r) => !r.sending && r.reuseKey && r.beneficiary !== null && isSameSend(r, s)) ?? null;
}
