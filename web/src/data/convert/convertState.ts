// The convert slice's state and the models it holds. The slice (convertSlice.ts) and its two halves
// (convertMarket.ts, convertAccept.ts) read them here, so that imports run one way: state, market,
// accept, slice.
import type { LoadStatus } from '../../shared/store/loadStatus';

export type ConvertMode = 'rehearsal' | 'live';

export interface ConvertPair {
  from: string;
  to: string;
  enabled: boolean;
  precision_in?: number;
  precision_out?: number;
  min_usd?: string | number;
  fee_bps?: number;
  [key: string]: unknown;
}

// A quote's terms: what the confirmation shows, and what a pending accept keeps of it.
export interface QuoteTerms {
  quote_id: string;
  from: string;
  to: string;
  amount_in: string;
  amount_out: string;
  price: string;
  [key: string]: unknown;
}

export interface ConvertQuote extends QuoteTerms {
  ttl_s?: number;
  mode?: ConvertMode | null;
}

// A row of the conversion history, as the backend sends it (the activity feed reads these).
export interface Conversion {
  quote_id?: string;
  conversion_id?: string;
  from?: string;
  to?: string;
  amount_in?: string;
  amount_out?: string;
  state?: string;
  created_at?: number | string;
  usd?: unknown;
  transfer_key?: unknown;
  error?: unknown;
  [key: string]: unknown;
}

export interface ConvertError {
  code: string;
  status: number | null;
  message: string;
}

// The result of an accept whose answer was lost, as the history tells it. `acceptedAt`: when the
// accept was sent (ms); the history covers it from `acceptedAt` + HISTORY_COVERS_MS on.
export type AcceptCheck =
  | { phase: 'checking' | 'uncertain'; quoteId: string; quote: ConvertQuote | null; acceptedAt: number }
  | { phase: 'found'; quoteId: string; quote: ConvertQuote | null; acceptedAt: number; conversion: Conversion };

export interface ConvertState {
  mode: ConvertMode | null;
  ttlS: number;
  pairs: ConvertPair[];
  pairsStatus: LoadStatus;
  pairsLoading: boolean;
  pairsError: ConvertError | null;
  quote: ConvertQuote | null;
  quoteExpiresAtMs: number | null;
  quoteStatus: LoadStatus;
  quoteLoading: boolean;
  quoteError: ConvertError | null;
  latestQuoteRequestId: string | null;
  accepting: boolean;
  acceptError: ConvertError | null;
  // The quote being accepted, kept until its outcome is known.
  acceptingQuote: { quoteId: string; quote: ConvertQuote | null; acceptedAt: number } | null;
  acceptCheck: AcceptCheck | null;
  // The user whose stored accept of unknown outcome was read into `acceptCheck`, or null before.
  acceptCheckUid: string | null;
  lastConversion: Conversion | null;
  history: Conversion[];
  // The tag of the answer `history` was read from (null once the list was changed here).
  historyTag: string | null;
  historyStatus: LoadStatus;
  historyLoading: boolean;
}

export const initialConvertState: ConvertState = {
  mode: null,
  ttlS: 15,
  pairs: [],
  pairsStatus: 'idle',
  pairsLoading: false,
  pairsError: null,
  quote: null,
  quoteExpiresAtMs: null,
  quoteStatus: 'idle',
  quoteLoading: false,
  quoteError: null,
  latestQuoteRequestId: null,
  accepting: false,
  acceptError: null,
  acceptingQuote: null,
  acceptCheck: null,
  acceptCheckUid: null,
  lastConversion: null,
  history: [],
  historyTag: null,
  historyStatus: 'idle',
  historyLoading: false,
};

// Where the pairs, the quote and the history each stand; each *Loading flag follows its status.
export function setStatus(state: ConvertState, what: 'pairs' | 'quote' | 'history', status: LoadStatus): void {
  state[`${what}Status`] = status;
  state[`${what}Loading`] = status === 'loading';
}
