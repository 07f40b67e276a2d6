// Where the user has sent a coin before: recent recipients and how well an address is known.
import type { Transaction } from '../transactions/transactionsSlice';
import { rowStateOf, withdrawalMeaning } from '../transactions/withdrawalStates';
import { beneficiaryAddress, type Beneficiary } from './beneficiary';
import { normalizeAddress, sameAddress } from './text';
import type { LoadState, RecentRecipient } from './verdict';

export type RecipientTrust = { kind: 'unknown' } | { kind: 'first' } | { kind: 'known'; lastAt: number; count: number };

export interface RecipientHistory {
  recents: RecentRecipient[];
  lastSent: Map<string, number>;
  trustOf: (address: string) => RecipientTrust;
}

interface SentRow {
  recipient: string;
  key: string;
  at: number;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function sentRows(rows: readonly Transaction[], effId: string): SentRow[] {
  const wanted = effId.toLowerCase();
  const out: SentRow[] = [];
  for (const row of rows) {
    if (row.type !== 'withdraw' || text(row.currency).toLowerCase() !== wanted) continue;
    // A failed send (or one on hold) never reached the address.
    if (withdrawalMeaning(rowStateOf(row)).status === 'failed') continue;
    const recipient = (text(row.rid) || text(row.address)).trim();
    if (!recipient) continue;
    const parsed = Date.parse(text(row.created_at));
    out.push({ recipient, key: normalizeAddress(recipient), at: Number.isFinite(parsed) ? parsed : 0 });
  }
  return out;
}

export function buildRecipientHistory(
  rows: readonly Transaction[],
  effId: string,
  active: readonly Beneficiary[],
  ownAddress: string | null | undefined,
  feedState: LoadState,
  limit = 5,
): RecipientHistory {
  const usable = effId ? sentRows(rows, effId) : [];
  const ok = feedState === 'ok';
  const lastSent = new Map<string, number>();
  const groups = new Map<string, RecentRecipient>();
  if (ok) {
    const wanted = effId.toLowerCase();
    for (const row of usable) {
      lastSent.set(row.key, Math.max(lastSent.get(row.key) ?? 0, row.at));
      if (ownAddress && sameAddress(row.recipient, ownAddress)) continue;
      const group = groups.get(row.key);
      if (!group) {
        const saved = active.find((b) => String(b.currency).toLowerCase() === wanted && sameAddress(beneficiaryAddress(b), row.recipient));
        groups.set(row.key, {
          address: row.recipient,
          key: row.key,
          lastAt: row.at,
          count: 1,
          name: saved && typeof saved.name === 'string' ? saved.name : null,
          beneficiaryId: saved ? saved.id : null,
        });
      } else {
        group.count += 1;
        if (row.at > group.lastAt) {
          group.lastAt = row.at;
          group.address = row.recipient;
        }
      }
    }
  }
  const recents = [...groups.values()].sort((a, b) => b.lastAt - a.lastAt).slice(0, limit);
  const trustOf = (address: string): RecipientTrust => {
    if (!ok) return { kind: 'unknown' };
    const key = normalizeAddress(address);
    const mine = key ? usable.filter((row) => row.key === key) : [];
    if (mine.length === 0) return { kind: 'first' };
    return { kind: 'known', lastAt: Math.max(...mine.map((row) => row.at)), count: mine.length };
  };
  return { recents, lastSent, trustOf };
}
