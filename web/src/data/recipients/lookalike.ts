// Addresses that look like a known one (same length, same ends, different middle).
import { normalizeAddress, stripInvisible } from './text';

export type CandidateKind = 'own' | 'saved' | 'recent';

export interface RecipientCandidate {
  address: string;
  name: string | null;
  kind: CandidateKind;
  lastAt?: number;
}

export interface Lookalike {
  address: string;
  name: string | null;
  kind: CandidateKind;
}

const RANK: Record<CandidateKind, number> = { own: 0, saved: 1, recent: 2 };

// The warning for a look-alike of each kind, and the label of the known address it looks like
// (their `name` variable is the saved entry's name).
export const LOOKALIKE_WARNING_KEYS: Record<CandidateKind, string> = {
  own: 'withdraw.lookalike.own',
  saved: 'withdraw.lookalike.saved',
  recent: 'withdraw.lookalike.recent',
};
export const LOOKALIKE_KNOWN_KEYS: Record<CandidateKind, string> = {
  own: 'withdraw.lookalike.knownOwn',
  saved: 'withdraw.review.saved',
  recent: 'withdraw.lookalike.knownRecent',
};

const keyOf = (address: unknown) => normalizeAddress(address).replace(/^0x/i, '');

export function findLookalike(address: string, candidates: readonly RecipientCandidate[]): Lookalike | null {
  const key = keyOf(address);
  if (key.length < 9) return null;
  const head = key.slice(0, 4).toLowerCase();
  const tail = key.slice(-4).toLowerCase();
  let best: RecipientCandidate | null = null;
  for (const candidate of candidates) {
    if (!candidate.address) continue;
    const other = keyOf(candidate.address);
    if (other.length !== key.length || other === key) continue;
    if (other.slice(0, 4).toLowerCase() !== head || other.slice(-4).toLowerCase() !== tail) continue;
    if (
      !best ||
      RANK[candidate.kind] < RANK[best.kind] ||
      (candidate.kind === 'recent' && best.kind === 'recent' && (candidate.lastAt ?? 0) > (best.lastAt ?? 0))
    ) {
      best = candidate;
    }
  }
  return best ? { address: best.address, name: best.name, kind: best.kind } : null;
}

export interface DiffSegment {
  text: string;
  diff: boolean;
}

const THIN_SPACE = '\u2009';

export function splitAddressDiff(typed: string, known: string, group = 4): DiffSegment[] {
  const size = Math.max(1, Math.trunc(group) || 1);
  const chars = Array.from(stripInvisible(typed).trim());
  const a = Array.from(normalizeAddress(typed));
  const b = Array.from(normalizeAddress(known));
  const segments: DiffSegment[] = [];
  const push = (text: string, diff: boolean) => {
    const last = segments[segments.length - 1];
    if (last && last.diff === diff) last.text += text;
    else segments.push({ text, diff });
  };
  chars.forEach((ch, i) => {
    if (i > 0 && i % size === 0) push(THIN_SPACE, false);
    push(ch, a[i] !== b[i]);
  });
  return segments;
}
