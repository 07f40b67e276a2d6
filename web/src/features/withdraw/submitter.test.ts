import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Beneficiary } from '../beneficiaries';
import { FIRST_CHECK_MS, SECOND_CHECK_MS, createSendSubmitter, type SendSubmission, type SubmitterDeps } from './submitter';
import { subDecimal } from '../../shared/format/decimalMath';
import type { WithdrawRow } from './reconcile';
import type { UnresolvedSend } from './unresolved';
import type { EarlierSendNotice } from './withdrawSlice';

const ADDR = 'TXyz1234567890abcdefghijkLMNOPQ';
const OTHER = 'TQrs9876543210zyxwvutsrqpONMLKJ';
const saved: Beneficiary = { id: 7, currency: 'usdt.trc20', name: 'Ali', state: 'active', data: { address: ADDR } };

const submission = (over: Partial<SendSubmission> = {}): SendSubmission => ({
  currency: 'usdt.trc20',
  address: ADDR,
  gross: '10',
  note: '',
  saved,
  newName: 'USDT wallet',
  ...over,
});

const withdrawRow = (over: Partial<WithdrawRow> = {}): WithdrawRow => ({
  id: 99,
  type: 'withdraw',
  currency: 'usdt.trc20',
  rid: ADDR,
  amount: '9',
  fee: '1',
  state: 'processing',
  created_at: '2026-12-16T10:00:00Z',
  ...over,
});

// A scripted backend: the withdrawal answers in order, the latest rows as they are at the time.
function setup() {
  const server = {
    rows: [] as WithdrawRow[],
    fetchFails: false,
    answers: [] as ({ ok: true; value: unknown } | { ok: false; error: unknown })[],
    sent: [] as { data: Record<string, unknown>; key: string }[],
    created: [] as unknown[],
    beneficiaryState: 'active',
    records: [] as UnresolvedSend[],
    told: [] as EarlierSendNotice[],
  };
  let nextId = 100;
  const deps: SubmitterDeps = {
    t: (key) => key,
    fetchLatest: vi.fn(async () => (server.fetchFails ? { ok: false, rows: [] } : { ok: true, rows: [...server.rows], complete: true })),
    createBeneficiary: vi.fn(async (args) => {
      server.created.push(args);
      return { ok: true as const, value: { id: nextId++, currency: args.currency, name: args.name, state: server.beneficiaryState, data: args.data } };
    }),
    // Without a scripted answer the withdrawal is made: its record for the currency and gross.
    withdraw: vi.fn(async (data, key) => {
      server.sent.push({ data: { ...data }, key });
      const made = withdrawRow({ id: 99 + server.sent.length, currency: data.currency, amount: subDecimal(String(data.amount), '1'), state: 'submitted' });
      return (server.answers.shift() ?? { ok: true, value: made }) as never;
    }),
    refetchBeneficiaries: vi.fn(),
    refetchProfile: vi.fn(),
    onHold: vi.fn(),
    tell: (notice) => void server.told.push(notice),
    // The store's unresolved sends, as plain memory.
    session: () => ({ uid: 'U1', epoch: 0 }),
    serverNow: () => Date.now(),
    records: async () => [...server.records],
    keep: async (record) => {
      server.records = [...server.records.filter((r) => r.key !== record.key), record];
      return true;
    },
    end: async (record) => {
      server.records = server.records.filter((r) => !(r.key === record.key && r.attempt === record.attempt));
    },
    settle: async (record) => {
      server.records = server.records.map((r) => (r.key === record.key && r.attempt === record.attempt ? record : r));
    },
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: () => Date.now(),
    newKey: (() => {
      let n = 0;
      return () => `key-${++n}`;
    })(),
  };
  return { server, deps, submitter: createSendSubmitter(deps) };
}

const unknown = { ok: false as const, error: 'withdraw.outcome_unknown' };

describe('send submitter', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2026-12-16T10:00:10Z'));
  });
  afterEach(() => vi.useRealTimers());

  it('sends once with the beneficiary, plain amount and trimmed note', async () => {
    const { server, submitter } = setup();
    const answer = await submitter.submit(submission({ note: '  rent ', gross: '10.5' }), '123456');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'sent', createdHere: false, beneficiary: saved } });
    expect(server.sent).toHaveLength(1);
    expect(server.sent[0].data).toEqual({ otp: '123456', beneficiary_id: 7, currency: 'usdt.trc20', amount: '10.5', note: 'rent' });
  });

  it('a 504 whose send shows up at the first check succeeds without a second wait', async () => {
    const { server, deps, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    await vi.runAllTimersAsync();
    server.answers.push(unknown);
    const done = submitter.submit(submission(), '123456');
    await vi.advanceTimersByTimeAsync(10);
    // Found awaiting approval: the result tells so from the row it found.
    server.rows = [withdrawRow({ state: 'accepted' })];
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS);
    const answer = await done;
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'reconciled', createdAt: '2026-12-16T10:00:00Z', row: { id: 99, state: 'accepted' } } });
    // prepare + one check
    expect(deps.fetchLatest).toHaveBeenCalledTimes(2);
    expect(server.sent).toHaveLength(1);
  });

  it('a send showing up only at the second check succeeds after it', async () => {
    const { server, deps, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push({ ok: false, error: 'account.withdraw.create_error' });
    const done = submitter.submit(submission(), '123456');
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS + 10);
    expect(deps.fetchLatest).toHaveBeenCalledTimes(2);
    server.rows = [withdrawRow()];
    await vi.advanceTimersByTimeAsync(SECOND_CHECK_MS);
    expect((await done).ok).toBe(true);
    expect(deps.fetchLatest).toHaveBeenCalledTimes(3);
  });

  it('a prepared row stays pending: the next code checks first and never sends blindly', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push(unknown);
    server.rows = [];
    const done = submitter.submit(submission(), '111111');
    await vi.advanceTimersByTimeAsync(100);
    server.rows = [withdrawRow({ state: 'prepared' })];
    await vi.runAllTimersAsync();
    expect(await done).toEqual({ ok: false, failure: { kind: 'unknown', message: 'withdraw.errors.unknownOutcome' } });
    expect(server.records.length > 0).toBe(true);

    // Still prepared: refused without sending.
    expect((await submitter.submit(submission(), '222222')).ok).toBe(false);
    expect(server.sent).toHaveLength(1);

    // Now processing: taken as the earlier send.
    server.rows = [withdrawRow({ state: 'processing' })];
    expect(await submitter.submit(submission(), '333333')).toMatchObject({ ok: true, outcome: { kind: 'reconciled' } });
    expect(server.sent).toHaveLength(1);
    expect(server.records.length > 0).toBe(false);
  });

  it('a send goes out only with the withdrawals it is told apart by: the look awaited, taken again, or nothing sent', async () => {
    const { server, deps, submitter } = setup();
    // The review's look failed and the withdrawals still can't be read: nothing goes out.
    server.fetchFails = true;
    await submitter.prepare('usdt.trc20');
    expect(await submitter.submit(submission(), '111111')).toEqual({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.noBaseline', paused: true } });
    expect(server.sent).toHaveLength(0);
    expect(server.records).toEqual([]);

    // They can be read again: taken before the send, an older identical send is never this one.
    server.fetchFails = false;
    server.rows = [withdrawRow({ created_at: '2026-12-16T09:00:00Z' })];
    server.answers.push(unknown);
    const done = submitter.submit(submission(), '222222');
    await vi.runAllTimersAsync();
    expect(await done).toMatchObject({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notCreated' } });
    expect(server.records).toMatchObject([{ baseline: { keys: [expect.stringContaining('2026-12-16T09:00:00Z')] } }]);
    server.records = [];

    // A look still on its way when the code is typed is waited for before the send goes out.
    let answer!: (v: { ok: boolean; rows: WithdrawRow[] }) => void;
    vi.mocked(deps.fetchLatest).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    void submitter.prepare('usdt.trc20');
    const waiting = submitter.submit(submission({ gross: '12' }), '333333');
    await vi.advanceTimersByTimeAsync(100);
    expect(server.sent).toHaveLength(1);
    answer({ ok: true, rows: [] });
    expect((await waiting).ok).toBe(true);
    expect(server.sent).toHaveLength(2);
  });

  it('a send not found after both checks stays pending and a late arrival is never sent twice', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push(unknown);
    const done = submitter.submit(submission(), '111111');
    await vi.runAllTimersAsync();
    expect(await done).toEqual({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notCreated' } });
    expect(server.records.length > 0).toBe(true);

    // The withdrawal appears late; the retry finds it instead of sending again.
    server.rows = [withdrawRow()];
    expect(await submitter.submit(submission(), '222222')).toMatchObject({ ok: true, outcome: { kind: 'reconciled' } });
    expect(server.sent).toHaveLength(1);
  });

  it('a retry of a send still absent goes out with the same idempotency key; another send gets a new one', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push(unknown);
    const first = submitter.submit(submission(), '111111');
    await vi.runAllTimersAsync();
    await first;
    // A retry stopped by a change before it went out keeps the earlier send pending, and its key.
    expect(await submitter.submit(submission(), '222222', () => false)).toEqual({ ok: false, failure: { kind: 'changed' } });
    expect(server.records.length > 0).toBe(true);
    expect((await submitter.submit(submission(), '222222')).ok).toBe(true);
    expect(server.sent.map((s) => s.key)).toEqual(['key-1', 'key-1']);
    await submitter.submit(submission({ gross: '11' }), '333333');
    expect(server.sent[2].key).not.toBe('key-1');
  });

  it('another send in between leaves an earlier unknown send unresolved, and that send again keeps its key', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push(unknown);
    const first = submitter.submit(submission(), '111111');
    await vi.runAllTimersAsync();
    await first;
    expect((await submitter.submit(submission({ gross: '11' }), '222222')).ok).toBe(true);
    expect(server.records).toMatchObject([{ key: 'key-1', gross: '10' }]);
    expect((await submitter.submit(submission(), '333333')).ok).toBe(true);
    expect(server.sent.map((s) => s.key)).toEqual(['key-1', 'key-2', 'key-1']);
  });

  it('after an explicit create error the retry gets a fresh key', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push({ ok: false, error: 'account.withdraw.create_error' });
    const first = submitter.submit(submission(), '111111');
    await vi.runAllTimersAsync();
    expect(await first).toEqual({ ok: false, failure: { kind: 'close', message: 'errors.api.account.withdraw.create_error' } });
    expect((await submitter.submit(submission(), '222222')).ok).toBe(true);
    expect(server.sent.map((s) => s.key)).toEqual(['key-1', 'key-2']);
  });

  it('an earlier send found made is told as itself, and a different send goes out as reviewed', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push(unknown);
    const done = submitter.submit(submission({ note: 'first' }), '111111');
    await vi.advanceTimersByTimeAsync(100);
    server.rows = [withdrawRow({ state: 'prepared' })];
    await vi.runAllTimersAsync();
    await done;
    server.rows = [withdrawRow()];
    const changed = submission({ address: OTHER, gross: '25', saved: null, note: 'second' });
    const answer = await submitter.submit(changed, '222222');
    expect(answer).toMatchObject({ ok: true, outcome: { kind: 'sent', submission: { address: OTHER, gross: '25', note: 'second' } } });
    expect(server.sent.map((s) => [s.data.amount, s.data.note])).toEqual([
      ['10', 'first'],
      ['25', 'second'],
    ]);
    expect(server.told).toMatchObject([{ key: 'key-1', gross: '10', address: ADDR, outcome: 'created', at: Date.parse('2026-12-16T10:00:10Z') }]);
    expect(server.records).toEqual([]);
  });

  it('a beneficiary created on the way is reused only for its own currency and address', async () => {
    const { server, submitter } = setup();
    server.answers.push({ ok: false, error: 'account.withdraw.invalid_otp' });
    const fresh = submission({ saved: null });
    expect(await submitter.submit(fresh, '111111')).toEqual({ ok: false, failure: { kind: 'otp', message: 'errors.api.account.withdraw.invalid_otp' } });
    expect(server.created).toHaveLength(1);

    // Same address again: no second beneficiary.
    expect(await submitter.submit(fresh, '222222')).toMatchObject({ ok: true, outcome: { createdHere: true, beneficiary: { id: 100 } } });
    expect(server.created).toHaveLength(1);

    // A changed recipient gets its own beneficiary, never the old one.
    await submitter.submit(submission({ saved: null, address: OTHER }), '333333');
    expect(server.created).toHaveLength(2);
    expect(server.sent[2].data.beneficiary_id).toBe(101);
    await submitter.submit(submission({ saved: null, currency: 'usdt.erc20' }), '444444');
    expect(server.sent[3].data.beneficiary_id).toBe(102);
  });

  it('a beneficiary that needs activation stops the send', async () => {
    const { server, submitter } = setup();
    server.beneficiaryState = 'pending';
    const fresh = submission({ saved: null });
    expect(await submitter.submit(fresh, '111111')).toMatchObject({ ok: false, failure: { kind: 'pendingDefensive' } });
    expect(await submitter.submit(fresh, '111111')).toMatchObject({ ok: false, failure: { kind: 'pendingDefensive' } });
    expect(server.created).toHaveLength(1);
    expect(server.sent).toHaveLength(0);
  });

  it('a failed beneficiary creation closes; a duplicate refetches the book', async () => {
    const { server, deps, submitter } = setup();
    vi.mocked(deps.createBeneficiary).mockResolvedValueOnce({ ok: false, error: 'account.beneficiary.duplicate_address' });
    expect(await submitter.submit(submission({ saved: null }), '111111')).toEqual({
      ok: false,
      failure: { kind: 'close', message: 'errors.api.account.beneficiary.duplicate_address' },
    });
    expect(deps.refetchBeneficiaries).toHaveBeenCalledWith('usdt.trc20');
    vi.mocked(deps.createBeneficiary).mockResolvedValueOnce({ ok: false, error: 'boom' });
    expect(await submitter.submit(submission({ saved: null }), '111111')).toMatchObject({ failure: { message: 'addressBook.saveFailed' } });
    expect(server.sent).toHaveLength(0);
  });

  it.each<[string, unknown, unknown]>([
    ['rate limit', 'withdraw.rate_limited', { kind: 'rate', message: 'withdraw.errors.rateLimited' }],
    ['non-integer code', 'account.withdraw.non_integer_otp', { kind: 'otp', message: 'errors.api.account.withdraw.invalid_otp' }],
    ['balance', 'account.withdraw.insufficient_balance', { kind: 'amount', message: 'errors.api.account.withdraw.insufficient_balance' }],
    ['disabled', 'account.currency.withdrawal_disabled', { kind: 'amount', message: 'errors.api.account.currency.withdrawal_disabled' }],
    ['not permitted', 'account.withdraw.not_permitted', { kind: 'close', message: 'errors.api.account.withdraw.not_permitted' }],
    ['something else', 'weird', { kind: 'close', message: 'withdraw.errors.failedToSubmit' }],
    ['2FA off', 'authz.otp_required', { kind: 'gate', gate: { kind: 'otpRequired' } }],
    ['hold as a code', 'authz.withdraw_hold', { kind: 'gate', gate: { kind: 'hold', until: null } }],
  ])('%s', async (_name, error, failure) => {
    const { server, deps, submitter } = setup();
    server.answers.push({ ok: false, error });
    expect(await submitter.submit(submission(), '123456')).toEqual({ ok: false, failure });
    expect(server.records.length > 0).toBe(false);
    if (error === 'authz.otp_required') expect(deps.refetchProfile).toHaveBeenCalled();
    if (error === 'authz.withdraw_hold') expect(deps.onHold).toHaveBeenCalledWith({ untilMs: null });
  });

  it('a hold with an end in the future sets the hold gate', async () => {
    const { server, deps, submitter } = setup();
    server.answers.push({ ok: false, error: { message: 'authz.withdraw_hold', until: '2026-12-16T12:00:00Z' } });
    const answer = await submitter.submit(submission(), '123456');
    expect(answer).toMatchObject({ ok: false, failure: { kind: 'gate', gate: { kind: 'hold' } } });
    expect(deps.onHold).toHaveBeenCalledWith({ untilMs: Date.parse('2026-12-16T12:00:00Z') });
  });
  it("a hold's end is the backend's time, placed on this computer's clock", async () => {
    const { server, deps, submitter } = setup();
    // The backend an hour behind this computer: its end, ten minutes after its now, is ten
    // minutes from here, not past already.
    deps.serverNow = () => Date.now() - 3_600_000;
    server.answers.push({ ok: false, error: { message: 'authz.withdraw_hold', until: '2026-12-16T09:10:10Z' } });
    await submitter.submit(submission(), '123456');
    expect(deps.onHold).toHaveBeenCalledWith({ untilMs: Date.parse('2026-12-16T10:10:10Z') });
  });
  it('a second submit while one runs sends nothing, whatever starts it', async () => {
    const { server, deps, submitter } = setup();
    let answer!: (value: { ok: true; value: unknown }) => void;
    deps.withdraw = vi.fn(async (data, key) => {
      server.sent.push({ data: { ...data }, key });
      if (server.sent.length > 1) return { ok: true as const, value: withdrawRow({ amount: '11' }) };
      return new Promise((resolve) => (answer = resolve)) as never;
    });
    // A click and the code field's own submit in the same moment, then an Enter.
    const first = submitter.submit(submission(), '123456');
    const second = submitter.submit(submission(), '123456');
    expect(await second).toEqual({ ok: false, failure: { kind: 'busy' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(await submitter.submit(submission(), '123456')).toEqual({ ok: false, failure: { kind: 'busy' } });
    answer({ ok: true, value: withdrawRow() });
    expect((await first).ok).toBe(true);
    expect(server.sent).toHaveLength(1);
    // Once it has answered, the next send goes out.
    expect((await submitter.submit(submission({ gross: '12' }), '654321')).ok).toBe(true);
    expect(server.sent).toHaveLength(2);
  });

  it('what the review showed is checked at the moment of sending: a change sends nothing', async () => {
    const { server, deps, submitter } = setup();
    expect(await submitter.submit(submission({ saved: null }), '123456', () => false)).toEqual({ ok: false, failure: { kind: 'changed' } });
    expect(server.created).toHaveLength(0);
    // The history arrives while the beneficiary is being created: the send stops there.
    let holds = true;
    const create = deps.createBeneficiary;
    deps.createBeneficiary = async (args) => {
      holds = false;
      return create(args);
    };
    const done = submitter.submit(submission({ saved: null }), '123456', () => holds);
    expect(await done).toEqual({ ok: false, failure: { kind: 'changed' } });
    expect(server.created).toHaveLength(1);
    expect(server.sent).toHaveLength(0);
  });
});

describe('sends whose outcome is unknown', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2026-12-16T10:00:10Z'));
  });
  afterEach(() => vi.useRealTimers());

  // A send whose answer was lost and which the latest withdrawals don't show.
  async function lostSend() {
    const env = setup();
    await env.submitter.prepare('usdt.trc20');
    env.server.answers.push(unknown);
    const done = env.submitter.submit(submission({ note: 'rent' }), '111111');
    await vi.runAllTimersAsync();
    expect(await done).toMatchObject({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notCreated' } });
    return env;
  }

  it('the record outlives its screen: another submitter sends the same send as that send, once', async () => {
    const { server, deps } = await lostSend();
    expect(server.records).toMatchObject([{ uid: 'U1', key: 'key-1', reuseKey: true, gross: '10', note: 'rent', sending: false }]);
    // The form mounts afresh (Home and back): same address and amount, another note typed.
    const again = createSendSubmitter(deps);
    expect(await again.submit(submission({ note: 'changed' }), '222222')).toMatchObject({ ok: true, outcome: { kind: 'sent' } });
    expect(server.sent.map((s) => [s.key, s.data.note, s.data.beneficiary_id])).toEqual([
      ['key-1', 'rent', 7],
      ['key-1', 'rent', 7],
    ]);
    expect(server.records).toEqual([]);
  });

  it('another submitter finds the earlier send instead of sending, and refuses while it cannot tell', async () => {
    const { server, deps } = await lostSend();
    const again = createSendSubmitter(deps);
    server.fetchFails = true;
    expect(await again.submit(submission(), '222222')).toEqual({ ok: false, failure: { kind: 'unknown', message: 'withdraw.errors.unknownOutcome' } });
    server.fetchFails = false;
    server.rows = [withdrawRow({ state: 'processing' })];
    // The same send found made: nothing new goes out, and the result says it is the earlier one.
    expect(await again.submit(submission(), '333333')).toMatchObject({
      ok: true,
      outcome: { kind: 'reconciled', earlier: true, submission: { gross: '10', note: 'rent' } },
    });
    expect(server.sent).toHaveLength(1);
    expect(server.told).toEqual([]);
    expect(server.records).toEqual([]);
  });

  it('a send found failed ends its record; the next one goes out under a new key', async () => {
    const { server, submitter } = await lostSend();
    server.rows = [withdrawRow({ state: 'rejected' })];
    expect((await submitter.submit(submission(), '222222')).ok).toBe(true);
    expect(server.sent.map((s) => s.key)).toEqual(['key-1', 'key-2']);
  });

  it.each<[string, unknown]>([
    ['an error body', { errors: ['account.withdraw.insufficient_balance'] }],
    ['an empty object', {}],
    ['a record of another currency', withdrawRow({ id: 5, currency: 'usdt.erc20' })],
    ['a record of another amount', withdrawRow({ id: 5, amount: '8' })],
    ['a record without an id', withdrawRow({ id: undefined })],
  ])('a 200 with %s is no sent: it is looked for, and the next attempt gets a new key', async (_name, body) => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push({ ok: true, value: body });
    const done = submitter.submit(submission(), '111111');
    await vi.runAllTimersAsync();
    expect(await done).toMatchObject({ ok: false, failure: { kind: 'close', message: 'withdraw.errors.notCreated' } });
    expect(server.records).toMatchObject([{ key: 'key-1', reuseKey: false }]);
    expect((await submitter.submit(submission(), '222222')).ok).toBe(true);
    expect(server.sent.map((s) => s.key)).toEqual(['key-1', 'key-2']);
  });

  it('a 200 whose send the backend did make ends reconciled', async () => {
    const { server, submitter } = setup();
    await submitter.prepare('usdt.trc20');
    server.answers.push({ ok: true, value: { errors: ['account.withdraw.insufficient_balance'] } });
    const done = submitter.submit(submission(), '111111');
    await vi.advanceTimersByTimeAsync(10);
    server.rows = [withdrawRow({ state: 'submitted' })];
    await vi.runAllTimersAsync();
    expect(await done).toMatchObject({ ok: true, outcome: { kind: 'reconciled', row: { id: 99 } } });
    expect(server.records).toEqual([]);
  });

  it.each(['convert.ledger_ambiguous', 'account.withdraw.ledger_ambiguous', 'request.idempotency_key_mismatch'])(
    'the code %s is an unknown outcome, looked for in the withdrawals',
    async (code) => {
      const { server, deps, submitter } = setup();
      await submitter.prepare('usdt.trc20');
      server.answers.push({ ok: false, error: code });
      const done = submitter.submit(submission(), '111111');
      await vi.runAllTimersAsync();
      expect((await done).ok).toBe(false);
      expect(deps.fetchLatest).toHaveBeenCalledTimes(3);
      expect(server.records).toMatchObject([{ reuseKey: false }]);
    },
  );

  it('the record is written before the send goes out and says so while it is on its way', async () => {
    const { server, deps, submitter } = setup();
    let release!: (answer: unknown) => void;
    deps.withdraw = vi.fn(async (data, key) => {
      server.sent.push({ data: { ...data }, key });
      return new Promise((resolve) => (release = resolve)) as never;
    });
    const done = submitter.submit(submission(), '111111');
    await vi.advanceTimersByTimeAsync(0);
    expect(server.records).toMatchObject([{ key: 'key-1', sending: true }]);
    // Another screen's submit of this currency meanwhile sends nothing.
    expect(await createSendSubmitter(deps).submit(submission({ gross: '12' }), '222222')).toEqual({ ok: false, failure: { kind: 'busy' } });
    // The answer arrives after a lock: dropped, and the send stays unresolved, no longer on its way.
    release({ ok: false, dropped: true });
    expect(await done).toEqual({ ok: false, failure: { kind: 'dropped' } });
    expect(server.records).toMatchObject([{ key: 'key-1', sending: false, reuseKey: true }]);
    expect(server.sent).toHaveLength(1);
  });

  it.each<[string, WithdrawRow[] | null, string]>([
    ['found', [withdrawRow()], 'created'],
    ['found failed', [withdrawRow({ state: 'failed' })], 'failed'],
    ['not there yet', [], 'absent'],
    ['the withdrawals unreadable', null, 'unknown'],
  ])('"Check again" with the send %s', async (_name, rows, kind) => {
    const { server, submitter } = await lostSend();
    server.fetchFails = rows === null;
    server.rows = rows ?? [];
    const answer = await submitter.check(server.records[0]);
    expect(answer.kind).toBe(kind);
    expect(server.records).toHaveLength(kind === 'created' || kind === 'failed' ? 0 : 1);
    if (answer.kind === 'created') expect(answer.outcome).toMatchObject({ kind: 'reconciled', submission: { note: 'rent' } });
    expect(server.sent).toHaveLength(1);
  });
});
