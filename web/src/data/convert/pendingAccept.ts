// Accepts whose outcome is not known yet, one per user, in the core's key-value store. A record is
// written before the accept goes out and ends only on evidence (the accept's own answer, or a
// history that shows the conversion, shows it failed, or covers the accept without it), so a page
// reload, a lock or a sign-out never forgets it and the next accept waits for it.
import { createAccountRecords } from '../../shared/accountRecords';
import { STORAGE_KEYS } from '../../shared/storage';
import type { QuoteTerms } from './convertState';

export const PENDING_ACCEPT_STORAGE_KEY = STORAGE_KEYS.unresolvedConverts;

// The accepted quote as the confirmation showed it.
export type PendingQuote = QuoteTerms;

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

const records = createAccountRecords<PendingAccept>({
  storageKey: PENDING_ACCEPT_STORAGE_KEY,
  decode: (entry) => {
    const record = readPendingAccept(entry);
    return record ? [record] : [];
  },
  encode: ([record]) => (record ? { quoteId: record.quoteId, quote: record.quote, acceptedAt: record.acceptedAt } : undefined),
});

// A store that cannot be read holds nothing this page can tell; the accept's own write then decides.
export const loadPendingAcceptOf = (uid: string): Promise<PendingAccept | null> => records.read(uid).then((held) => held[0] ?? null, () => null);

// Written before the accept goes out; rejects with RecordNotWritten when it cannot be, and the
// accept must then not go out.
export const keepPendingAccept = async (uid: string, record: PendingAccept): Promise<void> => void (await records.update(uid, () => [record]));

// Ends the user's record of this quote; a record of another quote stays. An end that cannot be
// written leaves the record to be checked again against the history later.
export async function endPendingAccept(uid: string, quoteId: string): Promise<void> {
  try {
    await records.update(uid, (held) => (held[0]?.quoteId === quoteId ? [] : undefined));
  } catch (error) {
    console.warn('Unresolved convert not ended:', error);
  }
}
