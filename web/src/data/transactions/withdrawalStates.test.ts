// Every reader of a withdrawal's state tells it the same way: History, the send's reconciliation
// and result, the recipient history and the deletion check.
import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { applyOnHold, buildActivityItem } from '../../features/activity/activityItems';
import { classifyTransaction } from '../../features/deleteAccount/deletion';
import { findCreatedWithdrawal, emptyBaseline } from '../../features/withdraw/reconcile';
import { sendStatusOf } from '../../features/withdraw/sendRules';
import { buildRecipientHistory } from '../recipients';
import { buildCurrencyMap } from '../wallet/amounts';
import { WITHDRAWAL_STATES, heldBack, withdrawalMeaning } from './withdrawalStates';

const ADDR = 'TXyz1234567890abcdefghijkLMNOPQ';
const NOW = Date.parse('2026-12-16T10:00:00Z');
const t = ((key: string) => key) as unknown as TFunction;
const ctx = { t, lang: 'en', byId: buildCurrencyMap([]), code: 'USD', fx: 1, perCoin: false };

const rowIn = (state: string) => ({
  id: 9,
  type: 'withdraw',
  currency: 'usdt.trc20',
  rid: ADDR,
  amount: '29',
  fee: '1',
  state,
  created_at: '2026-12-16T09:59:00Z',
  updated_at: '2026-12-16T09:59:30Z',
});

function readings(state: string) {
  const row = rowIn(state);
  const history = applyOnHold(buildActivityItem(row, ctx, 0), t).status;
  const found = findCreatedWithdrawal({ rows: [row], baseline: emptyBaseline(), currency: 'usdt.trc20', address: ADDR, gross: '30' }).kind;
  const result = sendStatusOf(state, false);
  const known = buildRecipientHistory([row], 'usdt.trc20', [], null, 'ok').trustOf(ADDR).kind === 'known';
  const deletion = classifyTransaction(row, NOW);
  return { history, found, result, known, deletion };
}

describe('the withdrawal states', () => {
  it.each([...Object.keys(WITHDRAWAL_STATES), 'Errored', 'some_new_state', ''])('%s reads the same everywhere', (state) => {
    const meaning = withdrawalMeaning(state);
    const r = readings(state);
    // Only a final failed state is failed: nothing went out and its funds are back.
    const failed = meaning.status === 'failed' && meaning.final;
    const held = heldBack(meaning);
    // Failed in History is failed when a send is settled and on its result, and the other way round.
    expect(r.history === 'failed').toBe(failed);
    expect(r.found === 'failed').toBe(failed);
    expect(r.result === 'failed').toBe(failed);
    // Failed but not final is on hold everywhere: its funds not back, the send not free to go again.
    if (held) expect(r.history).toBe('pending');
    expect(r.found === 'held').toBe(held);
    expect(r.result === 'held').toBe(held);
    // Sent in History is a completed send.
    expect(r.history === 'done').toBe(meaning.status === 'sent');
    expect(r.result === 'done').toBe(meaning.status === 'sent');
    // Anything else is the send made (or, still being prepared, not yet told).
    expect(r.found).toBe(failed ? 'failed' : held ? 'held' : meaning.stage === 'preparing' ? 'ambiguous' : 'created');
    // An address counts as sent to only by a send that did not fail.
    expect(r.known).toBe(meaning.status !== 'failed');
    // What History shows in progress, or whose funds are not settled, holds the account open (a
    // row without a state cannot be told at all).
    expect(r.deletion).toBe(meaning.final ? 'final' : state ? 'pending' : 'unknown');
    if (r.history === 'pending') expect(r.deletion).not.toBe('final');
  });

  it.each(['errored', 'refunding', 'skipped'])('a send whose withdrawal is %s is on hold, its funds not back: never "nothing was sent"', (state) => {
    expect(readings(state)).toMatchObject({ history: 'pending', found: 'held', result: 'held', known: false, deletion: 'pending' });
  });

  it.each(['failed', 'rejected', 'canceled'])('a send whose withdrawal is %s failed outright: nothing went out', (state) => {
    expect(readings(state)).toMatchObject({ history: 'failed', found: 'failed', result: 'failed', known: false, deletion: 'final' });
  });
});
