// Sends whose outcome is not known yet. A record is written before the withdrawal goes out and ends
// only on evidence (the withdrawal found, found failed, or a definite answer), so leaving the send
// screen, reloading the page, a lock or a sign-out never forgets it. The records live in the core's
// key-value store per user, and the withdraw slice holds the signed-in user's.
import { createAsyncThunk } from '@reduxjs/toolkit';
import { createAccountRecords } from '../../shared/accountRecords';
import { STORAGE_KEYS } from '../../shared/storage';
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
  // The attempt that wrote it last; another attempt with the same key (the same send again) takes
  // the record over.
  attempt: string;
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
  // When it went out (ms, this computer's clock), and its first and latest attempt on the
  // backend's clock (null where that was not known): the window its check asks for.
  at: number;
  serverAt: number | null;
  serverLastAt: number | null;
  // On its way from this page right now; a record read from storage never is.
  sending: boolean;
  // Read from storage as it was written before it went out: whatever its answer was, it was never
  // written down (the page went away, or storage refused the record's end after a definite
  // answer). Looked up once when its coin's send screen opens, and told as itself if found.
  interrupted?: boolean;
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
const time = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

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
    attempt: str(v.attempt) ?? '',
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
    serverAt: time(v.serverAt),
    serverLastAt: time(v.serverLastAt),
    sending: false,
    interrupted: v.inFlight === true,
  };
}

const records = createAccountRecords<UnresolvedSend>({
  storageKey: UNRESOLVED_STORAGE_KEY,
  decode: (entry, uid) => (Array.isArray(entry) ? entry : []).map((v) => readRecord(uid, v)).filter((r): r is UnresolvedSend => r !== null),
  // A record on its way is stored so: until its attempt settles or ends it, nothing of its answer
  // is written down.
  encode: (list) => (list.length ? list.map(({ sending, uid: _uid, interrupted, ...rest }) => (sending || interrupted ? { ...rest, inFlight: true } : rest)) : undefined),
});

const uidOf = (state: RootView) => state.auth.user?.uid || null;

// Changes the records of `uid`: the slice's when it holds that user's (with the ones on their way
// from this page kept as they are), else storage's. Rejects with RecordNotWritten when storage
// cannot be written; the slice then stays as it was.
async function change(uid: string, getState: () => RootView, step: (held: UnresolvedSend[]) => UnresolvedSend[] | undefined) {
  return records.update(uid, (stored) => {
    const held = getState().withdraw.unresolved;
    return step(held.uid === uid ? held.records : stored);
  });
}

// Reads the signed-in user's records into the slice (once per user; later calls answer the slice).
export const loadUnresolvedSends = createAsyncThunk<UnresolvedSend[], void, { state: RootView }>(
  'withdraw/loadUnresolved',
  async (_arg, { getState, dispatch }) => {
    const uid = uidOf(getState());
    if (!uid) return [];
    const held = getState().withdraw.unresolved;
    if (held.uid === uid) return held.records;
    // A store that cannot be read holds nothing this page can tell; the next send's write decides.
    const list = await records.read(uid).catch((): UnresolvedSend[] => []);
    if (uidOf(getState()) !== uid) return list;
    if (getState().withdraw.unresolved.uid !== uid) dispatch(withdrawActions.unresolvedLoaded({ uid, records: list }));
    return getState().withdraw.unresolved.records;
  },
);

// Writes a record (a new one, or the same key again), for its own user whatever happens meanwhile.
// Rejects when it could not be written: the operation it stands for must not go out.
export const keepUnresolvedSend = createAsyncThunk<void, UnresolvedSend, { state: RootView }>(
  'withdraw/keepUnresolved',
  async (record, { getState, dispatch }) => {
    const list = await change(record.uid, getState, (held) => [...held.filter((r) => r.key !== record.key), record]);
    if (list && uidOf(getState()) === record.uid) dispatch(withdrawActions.unresolvedLoaded({ uid: record.uid, records: list }));
  },
);

type Ref = Pick<UnresolvedSend, 'uid' | 'key' | 'attempt'>;
const isThis = (r: UnresolvedSend, ref: Ref) => r.key === ref.key && r.attempt === ref.attempt;

// Replaces or removes exactly the record `ref` names (its key, as that attempt wrote it), and only
// while it is there: a record another attempt took over, or one already ended, stays as it is.
// Done on this page even when storage cannot be written; a reload then finds the stored record and
// checks it against the withdrawals again.
async function replaceRecord(ref: Ref, next: UnresolvedSend | null, getState: () => RootView, dispatch: (action: unknown) => unknown) {
  const step = (held: UnresolvedSend[]) => {
    if (!held.some((r) => isThis(r, ref))) return undefined;
    return next ? held.map((r) => (isThis(r, ref) ? next : r)) : held.filter((r) => !isThis(r, ref));
  };
  let list: UnresolvedSend[] | undefined;
  try {
    list = await change(ref.uid, getState, step);
  } catch (error) {
    console.warn('Unresolved send not updated in storage:', error);
    const held = getState().withdraw.unresolved;
    if (held.uid === ref.uid) list = step(held.records);
  }
  if (list && uidOf(getState()) === ref.uid) dispatch(withdrawActions.unresolvedLoaded({ uid: ref.uid, records: list }));
}

// Ends a record: its outcome is known.
export const endUnresolvedSend = createAsyncThunk<void, Ref, { state: RootView }>('withdraw/endUnresolved', (ref, { getState, dispatch }) =>
  replaceRecord(ref, null, getState, dispatch),
);

// Puts an attempt's settled record in place of the one it wrote, if that is still there.
export const settleUnresolvedSend = createAsyncThunk<void, UnresolvedSend, { state: RootView }>(
  'withdraw/settleUnresolved',
  (record, { getState, dispatch }) => replaceRecord(record, record, getState, dispatch),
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
