// Whether the account can be closed: the local check of balances, transfers and earn positions,
// the backend's blockers, and the small balances ("dust") that may be given up.
import { withdrawalMeaning } from '../../data/transactions/withdrawalStates';
import type { NormalizedCurrency } from '../../data/wallet/records';
import {
  addDecimal,
  ceilTo,
  compareDecimal as cmp,
  floorTo,
  fromScaled,
  mulDecimal,
  parseNonNegative,
} from '../../shared/format/decimalMath';
import { coinOf, isStablecoin } from '../../shared/coins';

export type Blocker = 'balance' | 'pending' | 'earn' | 'support' | 'unknown';
export type ShownBlocker = Blocker | 'verifyEmail';
export const BLOCKER_ORDER: readonly Blocker[] = ['balance', 'pending', 'earn', 'support', 'unknown'];

export interface FundedRow {
  currency: string;
  balance: string | null;
}

export interface DustRow {
  currency: string;
  balance: string;
  usd: string;
}

export interface DeletionVerdict {
  eligible: boolean;
  blockers: Blocker[];
  fundedAssets: string[];
  fundedRows: FundedRow[];
  lockedAssets: string[];
  pendingCount: number;
  earnCount: number;
  dust?: DustRow[];
}

export interface DeletionInput {
  balances: unknown[] | null;
  transactions: unknown[] | null;
  earnPositions: unknown[] | null;
}

export interface ServerBlocker {
  code?: unknown;
  count?: unknown;
  currencies?: unknown;
}

export const CURRENCY_PATTERN = /^[a-z0-9][a-z0-9_.-]{0,29}$/;
export const PREPARED_GRACE_MS = 600_000;
export const MAX_DUST_ROWS = 20;
export const MAX_DUST_TEXT = 4096;

type Obj = Record<string, unknown>;
const obj = (value: unknown): Obj => (typeof value === 'object' && value !== null ? (value as Obj) : {});

export type AmountKind = 'positive' | 'zero' | 'unknown';

export function amountKind(value: unknown): AmountKind {
  if (typeof value === 'number') {
    if (!Number.isFinite(value) || value < 0) return 'unknown';
    return value > 0 ? 'positive' : 'zero';
  }
  if (typeof value === 'string') {
    const text = value.trim();
    if (!/^\d+(\.\d+)?$/.test(text)) return 'unknown';
    return /[1-9]/.test(text) ? 'positive' : 'zero';
  }
  return 'unknown';
}

export function parentTicker(currency: string): string {
  return coinOf(currency).toUpperCase();
}

function pushUnique(list: string[], value: string): void {
  if (!list.includes(value)) list.push(value);
}

function ordered(set: Iterable<Blocker>): Blocker[] {
  const have = new Set(set);
  return BLOCKER_ORDER.filter((b) => have.has(b));
}

function verdictOf(blockers: Iterable<Blocker>, rest: Omit<DeletionVerdict, 'eligible' | 'blockers'>): DeletionVerdict {
  const list = ordered(blockers);
  return { eligible: list.length === 0, blockers: list, ...rest };
}

const DEPOSIT_PENDING = new Set(['submitted', 'aml_processing', 'aml_suspicious', 'refunding']);
const DEPOSIT_FINAL = new Set(['canceled', 'rejected', 'accepted', 'processing', 'skipped', 'collected', 'fee_processing', 'errored']);

export type TransactionClass = 'final' | 'pending' | 'unknown';

// `now` is the backend's time (null while unknown): a prepared withdrawal's age is read on the
// clock that stamped its updated_at, never on this computer's.
export function classifyTransaction(row: unknown, now: number | null): TransactionClass {
  const record = obj(row);
  const type = typeof record.type === 'string' ? record.type.toLowerCase() : '';
  const rawState = typeof record.state === 'string' && record.state ? record.state : record.aasm_state;
  const state = typeof rawState === 'string' ? rawState.toLowerCase() : '';
  if (!state) return 'unknown';
  if (type === 'withdraw' || type === 'withdrawal') {
    const meaning = withdrawalMeaning(state);
    if (meaning.final) return 'final';
    if (meaning.stage !== 'preparing') return 'pending';
    const at = typeof record.updated_at === 'string' || typeof record.updated_at === 'number' ? new Date(record.updated_at).getTime() : NaN;
    if (!Number.isFinite(at) || now === null) return 'unknown';
    return now - at > PREPARED_GRACE_MS ? 'final' : 'pending';
  }
  if (type === 'deposit') {
    if (DEPOSIT_PENDING.has(state)) return 'pending';
    if (DEPOSIT_FINAL.has(state)) return 'final';
  }
  return 'unknown';
}

export function deletionEligibility(input: DeletionInput, now: number | null): DeletionVerdict {
  const blockers = new Set<Blocker>();
  const fundedAssets: string[] = [];
  const fundedRows: FundedRow[] = [];
  const lockedAssets: string[] = [];
  let pendingCount = 0;
  let earnCount = 0;

  if (input.balances === null) blockers.add('unknown');
  else {
    for (const raw of input.balances) {
      const row = obj(raw);
      const currency = typeof row.currency === 'string' ? row.currency.trim().toLowerCase() : '';
      const balance = amountKind(row.balance);
      const locked = amountKind(row.locked);
      if (!currency || balance === 'unknown' || locked === 'unknown') blockers.add('unknown');
      if (balance === 'positive') {
        blockers.add('balance');
        if (currency) {
          pushUnique(fundedAssets, parentTicker(currency));
          fundedRows.push({ currency, balance: String(row.balance).trim() });
        }
      }
      if (locked === 'positive') {
        blockers.add('pending');
        if (currency) pushUnique(lockedAssets, parentTicker(currency));
      }
    }
  }

  if (input.transactions === null) blockers.add('unknown');
  else {
    for (const row of input.transactions) {
      const kind = classifyTransaction(row, now);
      if (kind === 'pending') pendingCount += 1;
      else if (kind === 'unknown') blockers.add('unknown');
    }
    if (pendingCount > 0) blockers.add('pending');
  }

  if (input.earnPositions === null) blockers.add('unknown');
  else {
    earnCount = input.earnPositions.filter((p) => {
      const state = obj(p).state;
      return state !== 'redeemed' && state !== 'failed';
    }).length;
    if (earnCount > 0) blockers.add('earn');
  }

  return verdictOf(blockers, { fundedAssets, fundedRows, lockedAssets, pendingCount, earnCount });
}

function countOf(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : 1;
}

export function serverBlockersVerdict(list: unknown): DeletionVerdict {
  const entries = Array.isArray(list) ? list : [];
  const blockers = new Set<Blocker>();
  const fundedAssets: string[] = [];
  const fundedRows: FundedRow[] = [];
  let pendingCount = 0;
  let earnCount = 0;
  if (entries.length === 0) blockers.add('support');
  for (const raw of entries) {
    const entry = obj(raw) as ServerBlocker;
    switch (entry.code) {
      case 'balance':
        blockers.add('balance');
        for (const c of Array.isArray(entry.currencies) ? entry.currencies : []) {
          const currency = typeof c === 'string' ? c.trim().toLowerCase() : '';
          if (!CURRENCY_PATTERN.test(currency) || fundedRows.some((r) => r.currency === currency)) continue;
          pushUnique(fundedAssets, parentTicker(currency));
          fundedRows.push({ currency, balance: null });
        }
        break;
      case 'withdraw_pending':
      case 'deposit_pending':
      case 'fiat_deposit_pending':
        blockers.add('pending');
        pendingCount += countOf(entry.count);
        break;
      case 'earn_position':
        blockers.add('earn');
        earnCount += countOf(entry.count);
        break;
      default:
        blockers.add('support');
    }
  }
  return { ...verdictOf(blockers, { fundedAssets, fundedRows, lockedAssets: [], pendingCount, earnCount }), eligible: false };
}

function union(a: string[], b: string[]): string[] {
  const out = [...a];
  for (const v of b) pushUnique(out, v);
  return out;
}

export function mergeVerdicts(local: DeletionVerdict, server: DeletionVerdict | null): DeletionVerdict {
  if (!server) return local;
  const serverFunded = new Set(server.fundedRows.map((r) => r.currency));
  const localCurrencies = new Set(local.fundedRows.map((r) => r.currency));
  const merged = verdictOf([...local.blockers, ...server.blockers], {
    fundedAssets: union(local.fundedAssets, server.fundedAssets),
    fundedRows: [...local.fundedRows, ...server.fundedRows.filter((r) => !localCurrencies.has(r.currency))],
    lockedAssets: union(local.lockedAssets, server.lockedAssets),
    pendingCount: Math.max(local.pendingCount, server.pendingCount),
    earnCount: Math.max(local.earnCount, server.earnCount),
  });
  if (local.dust) merged.dust = local.dust.filter((d) => !serverFunded.has(d.currency));
  return merged;
}

// What the dust and send rules need to know of a currency (a coin or one of its networks).
export interface CurrencyFacts {
  precision: unknown;
  minWithdraw: unknown;
  fee: unknown;
  price: unknown;
  withdrawalEnabled: boolean;
}

export type CurrencyLookup = (currency: string) => CurrencyFacts | null;

// Balances are held per network currency ("usdt.trc20"): its facts come from the network entry,
// falling back on the coin's for what the network does not say.
export function currencyLookup(currencies: readonly NormalizedCurrency[]): CurrencyLookup | null {
  if (currencies.length === 0) return null;
  const map = new Map<string, CurrencyFacts>();
  for (const coin of currencies) {
    const id = coin.id.toLowerCase();
    const base: CurrencyFacts = {
      precision: coin.precision,
      minWithdraw: coin.min_withdraw_amount,
      fee: coin.withdraw_fee,
      price: coin.price,
      withdrawalEnabled: coin.withdrawal_enabled !== false,
    };
    map.set(id, base);
    for (const net of Array.isArray(coin.networks) ? coin.networks : []) {
      const nc = net?.network_currency;
      if (!nc || typeof nc.id !== 'string') continue;
      const n = nc as Obj;
      map.set(nc.id.toLowerCase(), {
        precision: n.precision ?? base.precision,
        minWithdraw: n.min_withdraw_amount ?? base.minWithdraw,
        fee: n.withdraw_fee ?? base.fee,
        price: n.price ?? base.price,
        withdrawalEnabled: base.withdrawalEnabled && n.withdrawal_enabled !== false,
      });
    }
  }
  return (currency) => map.get(currency.toLowerCase()) ?? null;
}

function precisionOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 30 ? value : null;
}

// The send rule: the balance floored to the precision is above 0, reaches the minimum (rounded
// up to the precision) and is above the fee.
export function isWithdrawable(balance: string, facts: CurrencyFacts): boolean {
  const precision = precisionOf(facts.precision);
  const min = parseNonNegative(facts.minWithdraw);
  const fee = parseNonNegative(facts.fee);
  if (!facts.withdrawalEnabled || precision === null || !min || !fee) return false;
  const floored = floorTo(balance, precision);
  if (cmp(floored, ZERO) <= 0) return false;
  const minUp = ceilTo(min, precision);
  if (cmp(minUp, ZERO) > 0 && cmp(floored, minUp) < 0) return false;
  return cmp(floored, fee) > 0;
}

const ZERO = '0';
const ONE = '1';
const PRICE_LOW = '0.9';
const PRICE_HIGH = '1.1';

function plausiblePrice(currency: string, price: unknown): string | null {
  const p = parseNonNegative(price);
  if (!p || cmp(p, ZERO) <= 0) return null;
  if (isStablecoin(currency)) return cmp(p, PRICE_LOW) >= 0 && cmp(p, PRICE_HIGH) <= 0 ? p : null;
  return cmp(p, ONE) === 0 ? null : p;
}

export function dustRowOf(row: FundedRow, facts: CurrencyFacts | null): DustRow | null {
  if (!facts || row.balance === null) return null;
  const precision = precisionOf(facts.precision);
  const min = parseNonNegative(facts.minWithdraw);
  const fee = parseNonNegative(facts.fee);
  const balance = parseNonNegative(row.balance);
  if (precision === null || !min || !fee || !balance || cmp(balance, ZERO) <= 0) return null;
  if (!(cmp(balance, fromScaled(1n, precision)) < 0 || cmp(balance, addDecimal(min, fee)) < 0)) return null;
  if (isWithdrawable(balance, facts)) return null;
  const price = plausiblePrice(row.currency, facts.price);
  if (!price) return null;
  const usd = mulDecimal(balance, price);
  if (cmp(usd, ONE) > 0) return null;
  return { currency: row.currency, balance, usd };
}

export function applyDustWaiver(verdict: DeletionVerdict, lookup: CurrencyLookup | null): DeletionVerdict {
  if (!verdict.blockers.includes('balance') || !lookup) return { ...verdict, dust: [] };
  const locked = new Set(verdict.lockedAssets);
  const dust: DustRow[] = [];
  for (const row of verdict.fundedRows) {
    if (locked.has(parentTicker(row.currency))) continue;
    const d = dustRowOf(row, lookup(row.currency));
    if (d) dust.push(d);
  }
  if (dust.length === 0 || !isValidDustList(dust)) return { ...verdict, dust: [] };
  const dustCurrencies = new Set(dust.map((d) => d.currency));
  const fundedRows = verdict.fundedRows.filter((r) => !dustCurrencies.has(r.currency));
  const fundedAssets: string[] = [];
  for (const r of fundedRows) pushUnique(fundedAssets, parentTicker(r.currency));
  const blockers = fundedRows.length === 0 ? verdict.blockers.filter((b) => b !== 'balance') : verdict.blockers;
  return { ...verdict, blockers, eligible: blockers.length === 0, fundedRows, fundedAssets, dust };
}

function validBalanceText(text: unknown): string | null {
  if (typeof text !== 'string' || !/^\d+(\.\d+)?$/.test(text)) return null;
  const [int = '', frac = ''] = text.split('.');
  const normInt = int.replace(/^0+(?=\d)/, '');
  const normFrac = frac.replace(/0+$/, '');
  const norm = normFrac ? `${normInt}.${normFrac}` : normInt;
  if (norm === '0' || normInt.length > 30 || normFrac.length > 18) return null;
  return norm;
}

function rowText(row: DustRow): string {
  return `${row.currency}:${validBalanceText(row.balance) ?? row.balance}`;
}

export function isValidDustList(list: readonly DustRow[]): boolean {
  if (!Array.isArray(list) || list.length > MAX_DUST_ROWS) return false;
  const seen = new Set<string>();
  for (const row of list) {
    if (typeof row?.currency !== 'string' || !CURRENCY_PATTERN.test(row.currency) || seen.has(row.currency)) return false;
    seen.add(row.currency);
    if (validBalanceText(row.balance) === null) return false;
  }
  return list.map(rowText).join(',').length <= MAX_DUST_TEXT;
}

export function dustFingerprint(list: readonly DustRow[]): string {
  return list.map(rowText).sort().join('|');
}

export type BalanceAction = { kind: 'send'; currency: string } | { kind: 'pick' } | { kind: 'support' };

export function balanceAction(rows: readonly FundedRow[], lookup: CurrencyLookup | null): BalanceAction {
  if (!lookup) return { kind: 'pick' };
  const sendable = rows.filter((r) => {
    const facts = lookup(r.currency);
    const balance = parseNonNegative(r.balance);
    return facts !== null && balance !== null && isWithdrawable(balance, facts);
  });
  if (sendable.length === 0) return { kind: 'support' };
  if (sendable.length === 1) return { kind: 'send', currency: sendable[0]!.currency };
  return { kind: 'pick' };
}

// Where "Send money" leads: the one withdrawable currency itself (a network currency stays one).
export function balanceActionPath(action: BalanceAction): string {
  return action.kind === 'send' ? `/send/${action.currency.toLowerCase()}` : '/send';
}

// Blockers as the screen lists them: an unconfirmed e-mail explains an unknown check.
export function shownBlockers(blockers: readonly Blocker[], emailPending: boolean): ShownBlocker[] {
  if (emailPending && blockers.includes('unknown')) return ['verifyEmail', ...blockers.filter((b) => b !== 'unknown')];
  return [...blockers];
}

// The USD value of a dust row rounded up to cents, or null below one cent.
export function dustUsdCents(usd: string): string | null {
  const value = parseNonNegative(usd);
  if (!value) return null;
  if (cmp(value, '0.01') < 0) return null;
  const text = ceilTo(value, 2);
  const [int, frac = ''] = text.split('.');
  return `${int}.${frac.padEnd(2, '0')}`;
}

export type RecheckDecision = { kind: 'send' } | { kind: 'blocked'; message: 'changed' | 'unknown' } | { kind: 'changed' };

// The check right before sending must agree with what the user saw and waived.
export function recheckDecision(fresh: DeletionVerdict, shownDust: readonly DustRow[], waiver: string | null): RecheckDecision {
  if (!fresh.eligible) return { kind: 'blocked', message: fresh.blockers.some((b) => b !== 'unknown') ? 'changed' : 'unknown' };
  const dust = fresh.dust ?? [];
  const print = dustFingerprint(dust);
  if (print !== dustFingerprint(shownDust) || (dust.length > 0 && waiver !== print)) return { kind: 'changed' };
  return { kind: 'send' };
}
