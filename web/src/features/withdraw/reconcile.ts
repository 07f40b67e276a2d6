// Finding a send among the latest withdrawals when its outcome is unknown.
import { backendClock, safeApi, type BackendClock } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { addDecimal, compareDecimal, isDecimal, normalizeDecimal } from '../../shared/format/decimalMath';
import { normalizeAddress, sameAddress } from '../../data/recipients';
import { failedOutright, heldBack, rowStateOf, withdrawalMeaning } from '../../data/transactions/withdrawalStates';

export type WithdrawRow = Record<string, unknown>;

export interface WithdrawBaseline {
  keys: Set<string>;
  watermark: number | null;
}

// `failed`: the send is there and failed outright: it was made and nothing left. `held`: it is
// there, failed but not final: its funds are still reserved and it may still go out.
type Found = { kind: 'created' | 'failed' | 'held'; row: WithdrawRow };
export type Reconciliation = Found | { kind: 'ambiguous' } | { kind: 'absent' };
export type Combined = Found | { kind: 'absent' } | { kind: 'unknown' };

const SINCE_SLACK_MS = 600_000;
const WHOLE_SECOND_MS = 1_000;

const text = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
const decimalText = (value: unknown) => {
  const t = text(value);
  return isDecimal(t) ? normalizeDecimal(t) : t;
};

export const recipientOf = (row: WithdrawRow) => text(row.rid) || text(row.address);

export function timeOf(row: WithdrawRow): number | null {
  const raw = row.created_at;
  if (typeof raw !== 'string' && typeof raw !== 'number') return null;
  const ms = typeof raw === 'number' ? raw : Date.parse(raw);
  return Number.isFinite(ms) ? ms : null;
}

export function withdrawalKey(row: WithdrawRow): string {
  return [text(row.created_at), decimalText(row.amount), decimalText(row.fee), normalizeAddress(recipientOf(row))].join('|');
}

const isWithdrawRow = (row: WithdrawRow) => text(row.type).toLowerCase() === 'withdraw';

export function takeBaseline(rows: WithdrawRow[]): WithdrawBaseline {
  const keys = new Set<string>();
  let watermark: number | null = null;
  for (const row of rows) {
    if (isWithdrawRow(row)) keys.add(withdrawalKey(row));
    const time = timeOf(row);
    if (time !== null && (watermark === null || time > watermark)) watermark = time;
  }
  return { keys, watermark };
}

export const emptyBaseline = (): WithdrawBaseline => ({ keys: new Set(), watermark: null });

export interface LatestAnswer {
  ok: boolean;
  rows: WithdrawRow[];
  // Every transaction of the window asked for is among `rows`, a window on the backend's clock:
  // only then can a send be absent.
  complete?: boolean;
  // The backend's clock minus this computer's, as read with this answer (null: not told).
  offsetMs?: number | null;
}

const rowsOf = (data: unknown[]) => data.filter((r): r is WithdrawRow => typeof r === 'object' && r !== null && !Array.isArray(r));

// The latest withdrawals of a currency (one page), for a baseline.
export async function fetchLatestWithdrawals(currency: string, limit = 10): Promise<LatestAnswer> {
  try {
    const result = await safeApi.get<unknown>(API_ENDPOINTS.TRANSACTIONS, {
      params: { currency, order_by: 'desc', limit: String(limit), page: '1' },
    });
    if (!result.success || !Array.isArray(result.data)) return { ok: false, rows: [] };
    return { ok: true, rows: rowsOf(result.data) };
  } catch {
    return { ok: false, rows: [] };
  }
}

// When a send went out: `at` on this computer's clock, `serverAt` and `serverLastAt` (its first
// and latest attempt) on the backend's, null where the backend's time was not known then.
export interface SendTimes {
  at: number;
  serverAt?: number | null;
  serverLastAt?: number | null;
}

// The backend dates a send's row between the request going out and its answer: the window reaches
// this far on either side of its attempts.
export const SINCE_CLOCK_SLACK_MS = 600_000;
export const SINCE_PAGE_SIZE = 100;
export const SINCE_MAX_PAGES = 3;

// Where a send stands on the backend's clock: its own stamps, else this computer's stamp moved by
// the difference read now. Null when neither is known.
export function backendTimeOf(t: SendTimes, offsetMs: number | null): { start: number | null; end: number | null } {
  const start = typeof t.serverAt === 'number' ? t.serverAt : offsetMs !== null ? t.at + offsetMs : null;
  const end = typeof t.serverLastAt === 'number' ? t.serverLastAt : null;
  return { start, end };
}

interface SendWindow {
  from: number;
  to: number | null;
  // Set from the backend's clock; on this computer's alone, a short page proves nothing.
  onBackendClock: boolean;
}

function windowOf(times: readonly SendTimes[], offsetMs: number | null): SendWindow {
  let from = Infinity;
  let to: number | null = -Infinity;
  let onBackendClock = true;
  for (const t of times) {
    const { start, end } = backendTimeOf(t, offsetMs);
    if (start === null) onBackendClock = false;
    from = Math.min(from, start ?? t.at);
    // A send of an older page has no stamp of its latest attempt: the window stays open.
    to = end === null || to === null ? null : Math.max(to, end);
  }
  return { from: from - SINCE_CLOCK_SLACK_MS, to: to === null ? null : to + SINCE_CLOCK_SLACK_MS, onBackendClock };
}

const seconds = (ms: number) => String(Math.max(0, Math.floor(ms / 1000)));

async function pagesOf(currency: string, w: SendWindow): Promise<LatestAnswer> {
  const rows: WithdrawRow[] = [];
  const params: Record<string, string> = { currency, order_by: 'desc', time_from: seconds(w.from), limit: String(SINCE_PAGE_SIZE) };
  // Whole seconds, and the backend's bound is exclusive: one second more keeps the last one in.
  if (w.to !== null) params.time_to = String(Math.floor(w.to / 1000) + 1);
  for (let page = 1; page <= SINCE_MAX_PAGES; page += 1) {
    const result = await safeApi.get<unknown>(API_ENDPOINTS.TRANSACTIONS, { params: { ...params, page: String(page) } });
    if (!result.success || !Array.isArray(result.data)) return { ok: false, rows: [] };
    rows.push(...rowsOf(result.data));
    if (result.data.length < SINCE_PAGE_SIZE) return { ok: true, rows, complete: true };
  }
  return { ok: true, rows, complete: false };
}

// The backend's clock and this computer's may differ by this much and a window set on this
// computer's clock still covers the send.
const CLOCKS_AGREE_MS = SINCE_CLOCK_SLACK_MS / 2;

// Every transaction of a currency in the window of the given sends (newest first, a page at a
// time up to SINCE_MAX_PAGES): `complete` once a page comes back short and the window was on the
// backend's clock. A window this computer had to guess is checked against the clock its answer
// tells, and asked again on that clock when they differ.
export async function fetchWithdrawalsSince(currency: string, times: readonly SendTimes[], clock: BackendClock = backendClock): Promise<LatestAnswer> {
  try {
    for (let round = 0; round < 2; round += 1) {
      const w = windowOf(times, clock.offset());
      const askedAt = clock.now();
      const answer = await pagesOf(currency, w);
      const reading = clock.reading();
      const offsetMs = reading && reading.at >= askedAt ? reading.offsetMs : null;
      if (!answer.ok || w.onBackendClock) return { ...answer, offsetMs: offsetMs ?? clock.offset() };
      if (offsetMs === null) return { ...answer, complete: false, offsetMs: null };
      if (Math.abs(offsetMs) <= CLOCKS_AGREE_MS) return { ...answer, offsetMs };
    }
    return { ok: true, rows: [], complete: false, offsetMs: clock.offset() };
  } catch {
    return { ok: false, rows: [] };
  }
}

export interface FindArgs {
  rows: WithdrawRow[];
  baseline: WithdrawBaseline | null;
  watermark?: number | null;
  since?: number | null;
  settled?: boolean;
  currency: string;
  address: string;
  gross: string;
}

// Whether `row` is a withdrawal of this currency to this address whose amount and fee make
// `gross`: 'unreadable' when its amount or fee cannot be read (it may be one), else 'other'.
function sendMatch(row: WithdrawRow, currency: string, address: string, gross: string): 'same' | 'other' | 'unreadable' {
  if (!isWithdrawRow(row)) return 'other';
  if (text(row.currency).toLowerCase() !== currency.toLowerCase()) return 'other';
  if (!sameAddress(recipientOf(row), address)) return 'other';
  const amount = text(row.amount);
  const fee = text(row.fee);
  if (!isDecimal(amount) || !isDecimal(fee)) return 'unreadable';
  if (!isDecimal(gross) || compareDecimal(addDecimal(amount, fee), gross) !== 0) return 'other';
  return 'same';
}

export function findCreatedWithdrawal({ rows, baseline, watermark, since, settled, currency, address, gross }: FindArgs): Reconciliation {
  const mark = watermark === undefined ? (baseline?.watermark ?? null) : watermark;
  let ambiguous = false;
  let best: WithdrawRow | null = null;
  let held: WithdrawRow | null = null;
  let dead: WithdrawRow | null = null;
  const later = (a: WithdrawRow | null, b: WithdrawRow) => !a || (timeOf(a) ?? -Infinity) < (timeOf(b) ?? -Infinity);
  for (const row of rows) {
    const match = sendMatch(row, currency, address, gross);
    if (match === 'other') continue;
    const meaning = withdrawalMeaning(rowStateOf(row));
    if (baseline?.keys.has(withdrawalKey(row))) continue;
    const time = timeOf(row);
    if (baseline && mark !== null && time !== null && time < mark) continue;
    if (match === 'unreadable') {
      ambiguous = true;
      continue;
    }
    if (!baseline) {
      ambiguous = true;
      continue;
    }
    if (failedOutright(meaning)) {
      if (later(dead, row)) dead = row;
      continue;
    }
    if (heldBack(meaning)) {
      if (later(held, row)) held = row;
      continue;
    }
    if (meaning.stage === 'preparing') {
      if (!settled) ambiguous = true;
      continue;
    }
    if (typeof since === 'number' && time !== null && time < since - SINCE_SLACK_MS) {
      ambiguous = true;
      continue;
    }
    if (later(best, row)) best = row;
  }
  if (best) return { kind: 'created', row: best };
  // Made and not settled: whatever else may be there, the send is not free to go again.
  if (held) return { kind: 'held', row: held };
  if (ambiguous) return { kind: 'ambiguous' };
  return dead ? { kind: 'failed', row: dead } : { kind: 'absent' };
}

// A send whose latest withdrawals could not be read before it went out: only a row that can be
// nothing else settles it, the one row of this address and gross created at or after the send
// (`at`, ms on the backend's clock, null when not known; row times are whole seconds). Older rows
// are other sends; a row without a readable time or amount, a second candidate, one still
// "prepared", or a send whose time on the backend's clock is not known leaves it ambiguous.
export function findAfterSend({ rows, at, currency, address, gross }: { rows: WithdrawRow[]; at: number | null; currency: string; address: string; gross: string }): Reconciliation {
  let ambiguous = at === null;
  const candidates: WithdrawRow[] = [];
  for (const row of rows) {
    const match = sendMatch(row, currency, address, gross);
    if (match === 'other') continue;
    if (match === 'unreadable') {
      ambiguous = true;
      continue;
    }
    const time = timeOf(row);
    if (time === null || at === null) ambiguous = true;
    else if (time >= at - WHOLE_SECOND_MS) candidates.push(row);
  }
  if (ambiguous || candidates.length !== 1) return ambiguous || candidates.length > 1 ? { kind: 'ambiguous' } : { kind: 'absent' };
  const [row] = candidates;
  const meaning = withdrawalMeaning(rowStateOf(row));
  if (meaning.stage === 'preparing') return { kind: 'ambiguous' };
  if (failedOutright(meaning)) return { kind: 'failed', row };
  return heldBack(meaning) ? { kind: 'held', row } : { kind: 'created', row };
}

// A failed fetch counts as null: not absent. Made beats everything; made and held back beats
// anything but made; failed needs every look to say failed or absent.
export function combineReconciliations(results: (Reconciliation | null)[]): Combined {
  for (const r of results) if (r?.kind === 'created') return { kind: 'created', row: r.row };
  const held = results.find((r) => r?.kind === 'held');
  if (held?.kind === 'held') return { kind: 'held', row: held.row };
  if (results.length > 0 && results.every((r) => r?.kind === 'absent')) return { kind: 'absent' };
  const failed = results.find((r) => r?.kind === 'failed');
  if (failed?.kind === 'failed' && results.every((r) => r?.kind === 'absent' || r?.kind === 'failed')) return { kind: 'failed', row: failed.row };
  return { kind: 'unknown' };
}

const isObject = (value: unknown): value is WithdrawRow => typeof value === 'object' && value !== null && !Array.isArray(value);

// Whether a 2xx answer to a withdrawal is the withdrawal record of this send: an id, the same
// currency, and an amount and fee that make the gross. Anything else proves nothing was booked.
export function isWithdrawalRecordOf(value: unknown, send: { currency: string; gross: string }): value is WithdrawRow {
  if (!isObject(value)) return false;
  const id = value.id;
  if (!((typeof id === 'number' && Number.isFinite(id)) || (typeof id === 'string' && id.trim() !== ''))) return false;
  if (text(value.currency).toLowerCase() !== send.currency.toLowerCase()) return false;
  const amount = text(value.amount);
  const fee = text(value.fee);
  return isDecimal(amount) && isDecimal(fee) && isDecimal(send.gross) && compareDecimal(addDecimal(amount, fee), send.gross) === 0;
}
