import { describe, expect, it } from 'vitest';
import { acknowledgementKey, recipientVerdict, type RecipientInput } from '../../data/recipients';
import { reviewChange, reviewSnapshot, sendBlockReason, type ReadinessInput } from './review';

const SAVED = 'TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf';
const LOOKALIKE = SAVED.replace('opYR', 'qqqq');
const NEW = 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8';
const ali = { id: 1, currency: 'usdt.trc20', name: 'Ali Shop', state: 'active', data: { address: SAVED } };

const recipient: RecipientInput = {
  raw: NEW,
  source: 'paste',
  coin: 'usdt',
  effId: 'usdt.trc20',
  networkName: 'TRC20',
  beneficiaries: [ali],
  recents: [],
  ownAddresses: [],
  bookState: 'ok',
  feedState: 'ok',
};
const ready = (over: Partial<ReadinessInput> = {}, input: Partial<RecipientInput> = {}): ReadinessInput => ({
  withdrawalEnabled: true,
  check: recipientVerdict({ ...recipient, ...input }),
  ack: null,
  balancesKnown: true,
  entry: '10',
  gross: '10',
  amountError: null,
  ...over,
});

describe('sendBlockReason', () => {
  it.each<[string, Partial<ReadinessInput>, Partial<RecipientInput>, string | null]>([
    ['ready', {}, {}, null],
    ['sending closed', { withdrawalEnabled: false }, {}, 'disabled'],
    ['the history still loading', {}, { feedState: 'loading' }, 'checking'],
    ['the address book still loading', {}, { bookState: 'loading', beneficiaries: [] }, 'checking'],
    ['a look-alike not acknowledged', {}, { raw: LOOKALIKE }, 'ack'],
    ['a look-alike acknowledged for another address', { ack: `${NEW.toLowerCase()}|lookalike` }, { raw: LOOKALIKE }, 'ack'],
    ['an unknown address family', {}, { effId: 'usdt', networkName: 'mainnet' }, 'ack'],
    ["this coin's address book unreadable", {}, { bookState: 'error' }, 'ack'],
    ['an amount field that holds no amount', { entry: '', gross: '0', entryRefused: true }, {}, 'amountErr'],
    ['balances unknown', { balancesKnown: false }, {}, 'balance'],
    ['no amount', { entry: '', gross: '0' }, {}, 'amount'],
    ['an amount error', { amountError: 'balance' }, {}, 'amountErr'],
  ])('%s', (_name, over, input, reason) => {
    expect(sendBlockReason(ready(over, input))).toBe(reason);
  });

  it('an acknowledged warning lets the send through until the warning changes', () => {
    const check = recipientVerdict({ ...recipient, raw: LOOKALIKE });
    const ack = acknowledgementKey(check);
    expect(sendBlockReason({ ...ready(), check, ack })).toBeNull();
  });
});

describe('reviewChange', () => {
  const check = recipientVerdict(recipient);
  const pinned = reviewSnapshot(check, '10', '1');

  it('a fee change with the same gross closes the review (They get 9 -> 6)', () => {
    expect(reviewChange(pinned, reviewSnapshot(check, '10', '4'), null)).toBe('amount');
    expect(reviewChange(pinned, reviewSnapshot(check, '13', '4'), null)).toBe('amount');
    expect(reviewChange(pinned, reviewSnapshot(check, '10', '1'), 'amountErr')).toBe('amount');
    expect(reviewChange(pinned, reviewSnapshot(check, '10', '1'), null)).toBeNull();
  });

  it('the entry the send saved for its new address is the same recipient; another entry is not', () => {
    const opened = reviewSnapshot(check, '10', '1', [ali]);
    const fresh = { id: 9, currency: 'usdt.trc20', name: 'USDT wallet', state: 'active', data: { address: NEW } };
    const saved = recipientVerdict({ ...recipient, beneficiaries: [ali, fresh] });
    expect(saved.verdict.kind).toBe('saved');
    expect(reviewChange(opened, reviewSnapshot(saved, '10', '1', [ali, fresh]), null)).toBeNull();
    // Saved on the way after a warning acknowledged for the unchecked address.
    const unchecked = reviewSnapshot(recipientVerdict({ ...recipient, bookState: 'error' }), '10', '1', [ali]);
    expect(reviewChange(unchecked, reviewSnapshot(saved, '10', '1'), 'ack')).toBeNull();
    // An entry that was already held when the review opened is not one the send made.
    expect(reviewChange(reviewSnapshot(check, '10', '1', [ali, { ...fresh, state: 'pending' }]), reviewSnapshot(saved, '10', '1'), null)).toBe('recipient');
    // Nor is one for another address.
    const other = recipientVerdict({ ...recipient, raw: SAVED });
    expect(reviewChange(opened, reviewSnapshot(other, '10', '1'), null)).toBe('recipient');
  });

  it('history that arrives after the review opened and makes the address a look-alike closes it', () => {
    const early = recipientVerdict({ ...recipient, raw: LOOKALIKE, beneficiaries: [], bookState: 'ok' });
    expect(early.verdict.kind).toBe('new');
    const late = recipientVerdict({ ...recipient, raw: LOOKALIKE });
    expect(late.verdict.kind).toBe('lookalike');
    const opened = reviewSnapshot(early, '10', '1');
    expect(reviewChange(opened, reviewSnapshot(late, '10', '1'), 'ack')).toBe('recipient');
    // A recipient that can no longer be sent to, with the same verdict key, still stops the send.
    expect(reviewChange(opened, reviewSnapshot(early, '10', '1'), 'checking')).toBe('recipient');
  });
});
