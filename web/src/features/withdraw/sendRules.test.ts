import { beforeAll, describe, expect, it } from 'vitest';
import type { RecipientTrust } from '../../data/recipients';
import type { AmountBasis, AmountError } from './amounts';
import {
  amountLineOf,
  balanceAfter,
  canOpenReview,
  defaultSendName,
  needsRouteCorrection,
  sendResultOf,
  lockedSendsOf,
  lockedSendCount,
  reservationShown,
  shortcutAmount,
  showsTestNudge,
  trustLineOf,
  type NudgeInput,
} from './sendRules';
import type { SendOutcome, SendSubmission } from './submitter';
import { loadNameTable } from '../../data/recipients';

describe('amount shortcuts', () => {
  it.each([
    ['MAX floors to the precision, never rounds up', '1.23456789', null, 4, '1.2345'],
    ['MAX of a balance below one unit is zero', '0.00009', null, 4, '0'],
    ['a share truncates', '10', 33, 2, '3.3'],
    ['75% of an odd balance', '0.0000001', 75, 8, '0.00000007'],
    ['a negative balance gives zero', '-5', null, 2, '0'],
    ['an unknown balance gives zero', 'n/a', 50, 2, '0'],
  ])('%s', (_, free, pct, precision, expected) => {
    expect(shortcutAmount(free, pct, precision)).toBe(expected);
  });

  it.each([
    ['10', '3.5', '6.5'],
    ['1', '1', '0'],
    ['1', '2', '0'],
  ])('balance after %s − %s is %s', (free, gross, expected) => {
    expect(balanceAfter(free, gross)).toBe(expected);
  });
});

describe('test send nudge', () => {
  const first: RecipientTrust = { kind: 'first' };
  const base: NudgeInput = { trust: first, minimum: '0.01', gross: '1', usdValue: 600, balancesKnown: true, free: '10' };
  it.each<[string, Partial<NudgeInput>, boolean]>([
    ['a first send worth 500 USD or more', {}, true],
    ['exactly 500 USD', { usdValue: 500 }, true],
    ['below 500 USD', { usdValue: 499.99 }, false],
    ['a known recipient', { trust: { kind: 'known', lastAt: 1, count: 1 } }, false],
    ['an unknown trust', { trust: { kind: 'unknown' } }, false],
    ['no trust (invalid address)', { trust: null }, false],
    ['no minimum', { minimum: '0' }, false],
    ['the minimum itself', { gross: '0.01' }, false],
    ['no price: half the balance or more', { usdValue: null, gross: '5' }, true],
    ['no price: less than half the balance', { usdValue: null, gross: '4.99' }, false],
    ['no price and balances unknown', { usdValue: null, gross: '5', balancesKnown: false }, false],
    ['no price and an empty balance', { usdValue: null, gross: '5', free: '0' }, false],
  ])('%s', (_, over, expected) => {
    expect(showsTestNudge({ ...base, ...over })).toBe(expected);
  });
});

describe('lines of the form', () => {
  it.each<[boolean, RecipientTrust | null, boolean, ReturnType<typeof trustLineOf>]>([
    [false, { kind: 'first' }, false, null],
    [true, { kind: 'known', lastAt: 1, count: 2 }, true, 'known'],
    [true, { kind: 'first' }, true, 'first'],
    [true, { kind: 'unknown' }, false, 'newAddress'],
    [true, { kind: 'unknown' }, true, null],
  ])('trust line: valid %s, %j, saved %s', (valid, trust, saved, expected) => {
    expect(trustLineOf(valid, trust, saved)).toBe(expected);
  });

  it.each<[AmountError, AmountBasis, string, boolean, ReturnType<typeof amountLineOf>]>([
    ['fiatZero', 'gross', '0', true, 'fiatZero'],
    ['min', 'net', '1', true, 'min'],
    ['balance', 'gross', '1', true, 'balance'],
    ['balance', 'net', '1', true, 'balanceWithFee'],
    ['netZero', 'gross', '1', false, 'netZero'],
    [null, 'gross', '1', true, 'fiat'],
    [null, 'gross', '1', false, null],
    [null, 'gross', '0', true, null],
  ])('amount line: %s on %s, gross %s, price %s', (error, basis, gross, hasFiat, expected) => {
    expect(amountLineOf(error, basis, gross, hasFiat)).toBe(expected);
  });
});

describe('route and review', () => {
  it.each<[string, string | undefined, number, number, boolean]>([
    ['usdt', undefined, 2, 2, true],
    ['usdt.trc20', undefined, 2, 2, false],
    ['usdt', 'TAddr', 2, 2, false],
    ['usdt', undefined, 0, 2, false],
    ['btc', undefined, 2, 1, false],
  ])('route correction of %s (address %s, %i wallets, %i networks)', (id, address, wallets, networks, expected) => {
    expect(needsRouteCorrection(id, address, wallets, networks)).toBe(expected);
  });

  it('a hold that is still running keeps the review shut', () => {
    const now = Date.parse('2026-03-01T12:00:00Z');
    expect(canOpenReview(true, null, now)).toBe(true);
    expect(canOpenReview(false, null, now)).toBe(false);
    expect(canOpenReview(true, { untilMs: now + 60_000 }, now)).toBe(false);
    expect(canOpenReview(true, { untilMs: null }, now)).toBe(false);
    expect(canOpenReview(true, { untilMs: now - 1 }, now)).toBe(true);
  });
});

describe('default name of a new address', () => {
  beforeAll(loadNameTable);
  const book = [{ name: 'Tether' }, { name: ' Rent ' }, { name: 'Exchange account' }];
  it.each<[string, string, 'ok' | 'loading' | 'error', string]>([
    ['the link label when no entry has it', 'Savings', 'ok', 'Savings'],
    ['not a label an entry has (any case, spaces)', 'rent', 'ok', 'Tether 2'],
    ['not a label that only looks like an entry (Cyrillic а)', 'Exch\u0430nge account', 'ok', 'Tether 2'],
    ['not while the book is loading', 'Savings', 'loading', 'Tether 2'],
    ['not when the book failed', 'Savings', 'error', 'Tether 2'],
    ['the coin name without a label', '  ', 'ok', 'Tether 2'],
  ])('%s', (_, label, state, expected) => {
    expect(defaultSendName(label, state, book, 'Tether', 'Tether')).toBe(expected);
  });
});

describe('the result of a send', () => {
  const submission: SendSubmission = { currency: 'usdt.trc20', address: 'TAddr', gross: '10', note: ' rent ', saved: null, newName: 'Tether 2' };
  const NOW = '2026-03-01T12:00:00.000Z';
  const sent = (row: Record<string, unknown>): SendOutcome =>
    ({ kind: 'sent', row, beneficiary: { id: 7, name: 'Landlord' }, createdHere: true, submission }) as unknown as SendOutcome;
  const reconciled = (row: Record<string, unknown>, over: Partial<SendSubmission> = {}): SendOutcome =>
    ({ kind: 'reconciled', row, createdAt: null, beneficiary: null, createdHere: false, submission: { ...submission, ...over } }) as unknown as SendOutcome;
  const form = { gross: '10', fee: '1', needsApproval: true };

  // Only a state on the network awaits its confirmation; a failed one says so whatever the estimate.
  it.each<[string, SendOutcome, boolean, string]>([
    ['a state on the network wins over the estimate', sent({ id: 1, state: 'processing' }), true, 'network'],
    ['a confirmed send is done, not awaiting', sent({ id: 1, state: 'succeed' }), true, 'done'],
    ['an accepted send awaits approval', sent({ id: 1, state: 'accepted' }), false, 'approval'],
    ['a submitted send: the estimate decides', sent({ id: 1, state: 'submitted' }), true, 'approval'],
    ['a submitted send without approval goes to the network', sent({ id: 1, state: 'submitted' }), false, 'network'],
    ['a rejected send', sent({ id: 1, state: 'Rejected' }), true, 'failed'],
    ['a failed send', reconciled({ id: 2, state: 'failed' }), false, 'failed'],
    ['a state that means neither', sent({ id: 1, state: 'prepared' }), false, 'received'],
    ['a reconciled send of the form amount keeps the estimate', reconciled({ id: 2, state: 'prepared' }), true, 'approval'],
    ['a reconciled send of another amount does not', reconciled({ id: 2, state: 'prepared' }, { gross: '9' }), true, 'received'],
  ])('%s', (_, outcome, needsApproval, status) => {
    expect(sendResultOf(outcome, { ...form, needsApproval }, NOW).status).toBe(status);
  });

  it('carries the send, its name, note and id', () => {
    expect(sendResultOf(sent({ id: 42, state: 'processing', amount: '9', fee: '1', created_at: '2026-02-01T00:00:00Z' }), form, NOW)).toEqual({
      net: '9',
      gross: '10',
      fee: '1',
      reviewedNet: null,
      address: 'TAddr',
      name: 'Landlord',
      note: 'rent',
      saved: true,
      id: '42',
      currency: 'usdt.trc20',
      createdAt: '2026-02-01T00:00:00Z',
      status: 'network',
    });
    const found = sendResultOf(reconciled({ id: { bad: 1 }, state: 'processing' }), form, NOW);
    expect(found).toMatchObject({ name: 'Tether 2', saved: false, id: '', createdAt: NOW });
    expect(sendResultOf(sent({ id: 'w-1', created_at: '' }), form, NOW)).toMatchObject({ id: 'w-1', createdAt: NOW });
  });

  // Only a final failed state is told as failed (its money back); one not final is on hold.
  it.each([
    ['rejected', 'failed'],
    ['canceled', 'failed'],
    ['failed', 'failed'],
    ['errored', 'held'],
    ['refunding', 'held'],
    ['skipped', 'held'],
  ])('a send %s is told as %s', (state, status) => {
    expect(sendResultOf(sent({ id: 1, state, amount: '12', fee: '1' }), form, NOW)).toMatchObject({ status });
  });

  it('shows the booked amount and fee, and what the review said when they differ', () => {
    // The backend charged a fee of 1.5 where the review showed 1.
    const booked = sent({ id: 1, state: 'processing', amount: '8.5', fee: '1.50' });
    expect(sendResultOf(booked, form, NOW)).toMatchObject({ net: '8.5', fee: '1.5', gross: '10', reviewedNet: '9' });
    // Found after an unknown outcome from "Check again": nothing was reviewed here to differ from.
    expect(sendResultOf(reconciled({ id: 2, state: 'processing', amount: '8.5', fee: '1.5' }), { ...form, fee: null }, NOW)).toMatchObject({
      net: '8.5',
      reviewedNet: null,
    });
  });
});

describe('what the locked amount is', () => {
  const w = (state: string, amount: string, fee = '1', currency = 'usdt.trc20') => ({ type: 'withdraw', currency, amount, fee, state });
  // Three sends on their way, one failed with its money not back, and what does not hold money.
  const rows = [
    w('submitted', '199'),
    w('accepted', '299'),
    w('processing', '99'),
    w('errored', '57'),
    w('succeed', '500'),
    w('rejected', '40'),
    w('submitted', '10', '1', 'usdt.erc20'),
    { type: 'deposit', currency: 'usdt.trc20', amount: '5', state: 'submitted' },
  ];

  it('counts the listed sends that still hold money, with amount and fee', () => {
    expect(lockedSendsOf(rows, 'USDT.TRC20')).toEqual({ count: 4, sum: '658' });
    expect(lockedSendsOf(null, 'usdt.trc20')).toBeNull();
  });

  it.each([
    ['all of it', '658', 4],
    ['more than they are', '700', null],
    ['less than they are', '600', null],
  ])('names the count only when the sends are %s', (_name, locked, count) => {
    expect(lockedSendCount(locked, lockedSendsOf(rows, 'usdt.trc20'))).toBe(count);
  });

  it.each([
    ['a lock beyond the listed sends as large as the send', '688', rows, '30', true],
    ['no lock beyond the listed sends', '658', rows, '30', false],
    ['less beyond them than the send', '670', rows, '30', false],
    ['a lock while the list cannot be read', '30', null, '30', true],
    ['no lock at all', '0', null, '30', false],
  ])('an unresolved send: %s', (_name, locked, listed, gross, shown) => {
    expect(reservationShown(locked, gross, listed === null ? null : lockedSendsOf(listed, 'usdt.trc20'))).toBe(shown);
  });
});
