// Accepts whose outcome is not known yet, one per user, in the core's key-value store. A record is
// written before the accept goes out and ends only on evidence (the accept's own answer, or a
// history that shows the conversion, shows it failed, or covers the accept without it), so a page
// reload, a lock or a sign-out never forgets it and the next accept waits for it.
import { appStorage, STORAGE_KEYS } from '../../shared/storage';

export const PENDING_ACCEPT_STORAGE_KEY = STORAGE_KEYS.unresolvedConverts;

// The accepted quote as the confirmation showed it.
export interface PendingQuote {
  quote_id: string;
  from: string;
  to: string;
  amount_in: string;
  amount_out: string;
  price: string;
  [key: string]: unknown;
}

export interface PendingAccept {
  quoteId: string;
  quote: PendingQuote | null;
  // When the accept was sent (ms).
  acceptedAt: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const QUOTE_TEXTS = ['quote_id', 'from', 'to', 'amount_in', 'amount_out', 'price'] as const;

function readQuote(v: unknown): PendingQuote | null {
  if (!isObject(v) || !QUOTE_TEXTS.every((k) => typeof v[k] === 'string')) return null;
  const quote: Record<string, unknown> = {};
  for (const k of QUOTE_TEXTS) quote[k] = v[k];
  return quote as PendingQuote;
}

// One stored record, or null when it is not one (a damaged entry is dropped, never guessed at).
export function readPendingAccept(v: unknown): PendingAccept | null {
  if (!isObject(v) || typeof v.quoteId !== 'string' || v.quoteId === '') return null;
  if (typeof v.acceptedAt !== 'number' || !Number.isFinite(v.acceptedAt)) return null;
  const quote = readQuote(v.quote);
  return { quoteId: v.quoteId, quote: quote?.quote_id === v.quoteId ? quote : null, acceptedAt: v.acceptedAt };
}

async function readMap(): Promise<Record<string, unknown>> {
  try {
    const text = await appStorage.getItem(PENDING_ACCEPT_STORAGE_KEY);
    const parsed: unknown = text ? JSON.parse(text) : {};
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

// Storage reads and writes one after another, so no update is lost between a read and its write.
let queue: Promise<unknown> = Promise.resolve();
function serial<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

export const loadPendingAcceptOf = (uid: string): Promise<PendingAccept | null> =>
  serial(async () => readPendingAccept((await readMap())[uid]));

async function update(uid: string, change: (held: PendingAccept | null) => PendingAccept | null | undefined): Promise<void> {
  await serial(async () => {
    const map = await readMap();
    const next = change(readPendingAccept(map[uid]));
    if (next === undefined) return;
    if (next) map[uid] = { quoteId: next.quoteId, quote: next.quote, acceptedAt: next.acceptedAt };
    else delete map[uid];
    try {
      await appStorage.setItem(PENDING_ACCEPT_STORAGE_KEY, JSON.stringify(map));
    } catch {
      // The slice still holds it for this page.
    }
  });
}

export const keepPendingAccept = (uid: string, record: PendingAccept): Promise<void> => update(uid, () => record);

// Ends the user's record of this quote; a record of another quote stays.
export const endPendingAccept = (uid: string, quoteId: string): Promise<void> =>
  update(uid, (held) => (held?.quoteId === quoteId ? null : undefined));
