import { describe, expect, it } from 'vitest';
import { combineReconciliations, emptyBaseline, findCreatedWithdrawal, takeBaseline, withdrawalKey, type WithdrawRow } from './reconcile';

const ADDR = 'TXyz1234567890abcdefghijkLMNOPQ';
const row = (over: Partial<WithdrawRow> = {}): WithdrawRow => ({
  type: 'withdraw',
  currency: 'usdt.trc20',
  rid: ADDR,
  amount: '9',
  fee: '1',
  state: 'processing',
  created_at: '2026-12-16T10:00:00Z',
  ...over,
});
const find = (rows: WithdrawRow[], baseline = emptyBaseline(), extra = {}) =>
  findCreatedWithdrawal({ rows, baseline, currency: 'USDT.TRC20', address: ADDR, gross: '10', ...extra }).kind;

describe('findCreatedWithdrawal', () => {
  it('takes the latest new row whose amount and fee make the gross', () => {
    const older = row({ created_at: '2026-12-16T10:00:00Z', id: 1 });
    const newer = row({ created_at: '2026-12-16T10:00:05Z', id: 2, amount: '9.0', type: 'Withdraw' });
    const result = findCreatedWithdrawal({ rows: [older, newer], baseline: emptyBaseline(), currency: 'usdt.trc20', address: ADDR, gross: '10' });
    expect(result).toEqual({ kind: 'created', row: newer });
  });

  it.each<[string, WithdrawRow[], string]>([
    ['another gross', [row({ amount: '8' })], 'absent'],
    ['another address', [row({ rid: 'TOther' })], 'absent'],
    ['another currency', [row({ currency: 'usdt.erc20' })], 'absent'],
    ['a deposit', [row({ type: 'deposit' })], 'absent'],
    ['a failed, rejected or canceled send: made, and nothing left', [row({ state: 'failed' }), row({ state: 'Rejected' }), row({ state: 'canceled' })], 'failed'],
    ['a failed row of another gross', [row({ state: 'failed', amount: '8' })], 'absent'],
    ['a failed row next to a prepared one', [row({ state: 'failed' }), row({ state: 'prepared' })], 'ambiguous'],
    ['a prepared row is never taken', [row({ state: 'prepared' })], 'ambiguous'],
    ['an amount that is not a decimal', [row({ amount: 'n/a' })], 'ambiguous'],
    ['the address in "address" when no rid', [row({ rid: undefined, address: ADDR })], 'created'],
  ])('%s', (_name, rows, kind) => {
    expect(find(rows)).toBe(kind);
  });

  it('a row already in the baseline, or older than its watermark, is never the new send', () => {
    const existing = row({ created_at: '2026-12-16T09:00:00Z' });
    const baseline = takeBaseline([existing, row({ type: 'deposit', created_at: '2026-12-16T09:30:00Z' })]);
    expect(baseline.keys.has(withdrawalKey(existing))).toBe(true);
    expect(baseline.watermark).toBe(Date.parse('2026-12-16T09:30:00Z'));
    expect(find([existing], baseline)).toBe('absent');
    // Not in the keys (amount written differently) but older than the watermark.
    expect(find([row({ created_at: '2026-12-16T09:10:00Z', amount: '9.00', fee: '1.0' })], { keys: new Set(), watermark: baseline.watermark })).toBe('absent');
    expect(find([row({ created_at: '2026-12-16T09:40:00Z' })], baseline)).toBe('created');
  });

  it('without a baseline an identical row is ambiguous, never created nor failed', () => {
    expect(find([row()], null as never)).toBe('ambiguous');
    expect(find([row({ state: 'failed' })], null as never)).toBe('ambiguous');
  });

  it('settled accepts nothing prepared but stops calling it ambiguous; since rules out old rows', () => {
    expect(find([row({ state: 'prepared' })], emptyBaseline(), { settled: true })).toBe('absent');
    const since = Date.parse('2026-12-16T10:20:00Z');
    expect(find([row()], emptyBaseline(), { since })).toBe('ambiguous');
    expect(find([row({ created_at: '2026-12-16T10:15:00Z' })], emptyBaseline(), { since })).toBe('created');
  });
});

describe('combineReconciliations', () => {
  const created = { kind: 'created' as const, row: row() };
  it.each([
    [[{ kind: 'absent' }, created], 'created'],
    [[{ kind: 'absent' }, { kind: 'absent' }], 'absent'],
    [[{ kind: 'absent' }, null], 'unknown'],
    [[{ kind: 'ambiguous' }, { kind: 'absent' }], 'unknown'],
    [[{ kind: 'absent' }, { kind: 'failed', row: row() }], 'failed'],
    [[{ kind: 'failed', row: row() }, null], 'unknown'],
    [[], 'unknown'],
  ])('%j -> %s', (results, kind) => {
    expect(combineReconciliations(results as never).kind).toBe(kind);
  });
});
