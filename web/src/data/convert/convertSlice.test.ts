import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import reducer, {
  acceptQuote,
  classifyConvertError,
  convertErrorKey,
  fetchHistory,
  fetchPairs,
  initialConvertState,
  isQuoteStale,
  needsHistoryCheck,
  requestQuote,
  type ConvertQuote,
} from './convertSlice';

type Req = { method: string; path: string; body?: unknown; idempotencyKey?: string };
let ipc: FakeIpc;
let answer: (req: Req) => unknown;

beforeEach(() => {
  answer = () => ({ status: 200, data: {} });
  ipc = createFakeIpc({ api_call: (args) => answer(args.req as Req) });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const sent = () => ipc.calls.filter(([c]) => c === 'api_call').map(([, a]) => a.req as Req);
const httpError = (status: number, codes: string[] = []) => ({ kind: 'http', status, codes });
const pair = { from: 'usdt', to: 'btc', enabled: true, precision_in: 6, precision_out: 8, min_usd: '5', fee_bps: 25 };
const quote = (id: string, amount: string, extra: Partial<ConvertQuote> = {}): ConvertQuote => ({
  quote_id: id,
  from: 'usdt',
  to: 'btc',
  amount_in: amount,
  amount_out: '0.001',
  price: '0.00001',
  ttl_s: 15,
  mode: 'live',
  ...extra,
});

describe('classifyConvertError', () => {
  it.each([
    // A used quote was booked: it is looked up in the history, not renewed.
    [{ errors: ['other.x', 'convert.quote_used'], status: 409 }, 'quote_used', 'convert.errors.quote_used', false],
    [{ errors: ['convert.brand_new'], status: 422 }, 'brand_new', 'convert.errors.generic', false],
    [{ errors: ['authz.withdraw_hold'], status: 403 }, 'unauthorized', 'convert.errors.unauthorized', false],
    [{ errors: [], status: 429 }, 'rate_limited', 'convert.errors.rate_limited', false],
    [{ status: 503 }, 'disabled', 'convert.errors.disabled', false],
    [{ status: 500, message: 'boom' }, 'generic', 'convert.errors.generic', false],
    [{ errors: ['convert.quote_expired'] }, 'quote_expired', 'convert.errors.quote_expired', true],
    [{ errors: ['convert.quote_not_found'] }, 'quote_not_found', 'convert.errors.quote_not_found', true],
    [{ errors: ['convert.ledger_ambiguous'] }, 'ledger_ambiguous', 'convert.errors.ledger_ambiguous', false],
  ])('%j -> %s', (failure, code, key, stale) => {
    const error = classifyConvertError(failure);
    expect(error.code).toBe(code);
    expect(convertErrorKey(error)).toBe(key);
    expect(isQuoteStale(error)).toBe(stale);
  });
});

describe('convert reducers', () => {
  it('applies only the latest quote request; an older answer arriving late is dropped', () => {
    let s = reducer(initialConvertState, { type: requestQuote.pending.type, meta: { requestId: 'r125' } });
    s = reducer(s, { type: requestQuote.pending.type, meta: { requestId: 'r126' } });
    s = reducer(s, { type: requestQuote.fulfilled.type, meta: { requestId: 'r125' }, payload: { quote: quote('q125', '125'), receivedAtMs: 1000 } });
    expect(s.quote).toBeNull();
    expect(s.quoteLoading).toBe(true);
    s = reducer(s, { type: requestQuote.rejected.type, meta: { requestId: 'r125' }, payload: classifyConvertError({ status: 500 }) });
    expect(s.quoteError).toBeNull();
    s = reducer(s, { type: requestQuote.fulfilled.type, meta: { requestId: 'r126' }, payload: { quote: quote('q126', '126', { mode: 'rehearsal' }), receivedAtMs: 1000 } });
    expect(s).toMatchObject({ quoteLoading: false, quoteExpiresAtMs: 16_000, mode: 'rehearsal' });
    expect(s.quote?.quote_id).toBe('q126');
  });

  it.each([
    ['zero', 0],
    ['negative', -3],
    ['missing', undefined],
  ])('a %s quote lifetime falls back to the pairs lifetime', (_name, ttl) => {
    let s = { ...initialConvertState, ttlS: 10 };
    s = reducer(s, { type: requestQuote.pending.type, meta: { requestId: 'a' } });
    s = reducer(s, { type: requestQuote.fulfilled.type, meta: { requestId: 'a' }, payload: { quote: quote('q', '1', { ttl_s: ttl }), receivedAtMs: 0 } });
    expect(s.quoteExpiresAtMs).toBe(10_000);
  });

  it('accept puts the conversion first in history without a duplicate of its quote', () => {
    const s0 = { ...initialConvertState, quote: quote('q1', '10'), quoteExpiresAtMs: 5, history: [{ quote_id: 'q0' }, { quote_id: 'q1', state: 'pending' }] };
    const s = reducer(s0, { type: acceptQuote.fulfilled.type, meta: { requestId: 'x' }, payload: { quote_id: 'q1', state: 'done' } });
    expect(s.history).toEqual([{ quote_id: 'q1', state: 'done' }, { quote_id: 'q0' }]);
    expect(s).toMatchObject({ quote: null, quoteExpiresAtMs: null, accepting: false, lastConversion: { quote_id: 'q1' } });
  });
});

describe('convert thunks', () => {
  it('fetches pairs, keeps an equal list by identity, and a 401 makes conversion unavailable', async () => {
    const store = createAppStore();
    answer = () => ({ status: 200, data: { pairs: [pair, { junk: 1 }], mode: 'live', ttl_s: 0 } });
    await store.dispatch(fetchPairs());
    const first = store.getState().convert.pairs;
    expect(first).toEqual([pair]);
    expect(store.getState().convert).toMatchObject({ mode: 'live', ttlS: 15 });
    answer = () => ({ status: 200, data: { pairs: [{ ...pair }], mode: 'live', ttl_s: 20 } });
    await store.dispatch(fetchPairs());
    expect(store.getState().convert.pairs).toBe(first);
    expect(store.getState().convert.ttlS).toBe(20);
    answer = () => {
      throw httpError(401);
    };
    await store.dispatch(fetchPairs());
    expect(store.getState().convert).toMatchObject({ mode: null, pairsError: { code: 'generic', status: 401 } });
  });

  it('a failure other than 401/403/404 keeps the mode', async () => {
    const store = createAppStore();
    answer = () => ({ status: 200, data: { pairs: [pair], mode: 'rehearsal', ttl_s: 15 } });
    await store.dispatch(fetchPairs());
    answer = () => {
      throw httpError(500);
    };
    await store.dispatch(fetchPairs());
    expect(store.getState().convert.mode).toBe('rehearsal');
  });

  it('sends the typed amount as a plain decimal and accepts with the quote id as idempotency key', async () => {
    const store = createAppStore();
    answer = (req) => (req.path === '/convert/quote' ? { status: 201, data: quote('q_9', '0.0000001') } : { status: 201, data: { quote_id: 'q_9', state: 'done' } });
    await store.dispatch(requestQuote({ from: 'usdt', to: 'btc', amount_in: '1e-7' }));
    await store.dispatch(requestQuote({ from: 'usdt', to: 'btc', amount_in: '00.50' }));
    await store.dispatch(acceptQuote('q_9'));
    const [q1, q2, acc] = sent();
    expect(q1!.body).toEqual({ json: { from: 'usdt', to: 'btc', amount_in: '0.0000001' } });
    expect((q2!.body as { json: unknown }).json).toEqual({ from: 'usdt', to: 'btc', amount_in: '0.5' });
    expect(acc).toMatchObject({ method: 'POST', path: '/convert/accept', idempotencyKey: 'q_9' });
    expect((acc!.body as { json: unknown }).json).toEqual({ quote_id: 'q_9' });
  });

  it('rejects an empty answer and classifies backend codes', async () => {
    const store = createAppStore();
    answer = () => ({ status: 200, data: null });
    const empty = await store.dispatch(requestQuote({ from: 'usdt', to: 'btc', amount_in: '5' }));
    expect(empty.payload).toMatchObject({ code: 'generic' });
    answer = () => {
      throw httpError(409, ['convert.quote_used']);
    };
    const used = await store.dispatch(acceptQuote('q1'));
    expect(used.payload).toMatchObject({ code: 'quote_used', status: 409 });
    expect(store.getState().convert.acceptError?.code).toBe('quote_used');
  });

  it.each([
    ['no answer', { kind: 'timeout', message: 'timed out' }, 'outcome_unknown'],
    ['a 502 without a code', httpError(502), 'outcome_unknown'],
    ['a 503 without a code', httpError(503), 'outcome_unknown'],
    ['a 503 with its own code', httpError(503, ['convert.disabled']), 'disabled'],
    ['a 422 with its own code', httpError(422, ['convert.insufficient_balance']), 'insufficient_balance'],
    ['a used quote', httpError(409, ['convert.quote_used']), 'quote_used'],
  ])('an accept failing with %s is classified %s', async (_name, failure, code) => {
    const store = createAppStore({ convert: { ...initialConvertState, quote: quote('q1', '5') } });
    answer = () => {
      throw failure;
    };
    const action = await store.dispatch(acceptQuote('q1'));
    expect(action.payload).toMatchObject({ code });
    const check = store.getState().convert.acceptCheck;
    if (needsHistoryCheck(action.payload as never)) expect(check).toMatchObject({ phase: 'checking', quoteId: 'q1', quote: { quote_id: 'q1' } });
    else expect(check).toBeNull();
  });

  it('history replaces the list, and a failed fetch keeps it', async () => {
    const store = createAppStore();
    const rows = [{ conversion_id: 'c1', from: 'usdt', to: 'btc', amount_in: '10', amount_out: '0.0001', state: 'done', created_at: 1 }];
    answer = () => ({ status: 200, data: { conversions: rows } });
    await store.dispatch(fetchHistory());
    expect(store.getState().convert.history).toEqual(rows);
    answer = () => {
      throw httpError(500);
    };
    await store.dispatch(fetchHistory());
    expect(store.getState().convert).toMatchObject({ history: rows, historyLoading: false });
  });

  it('asks for the history with the tag of the list it holds, and keeps that list when the answer is unchanged', async () => {
    const store = createAppStore();
    const rows = [{ conversion_id: 'c1', quote_id: 'q0', from: 'usdt', to: 'btc', amount_in: '10', state: 'done', created_at: 1 }];
    let text = 't1';
    answer = (req) => {
      const same = (req as Req & { sameAs?: string }).sameAs;
      return same === text ? { status: 200, unchanged: true, tag: text, headers: {} } : { status: 200, data: { conversions: structuredClone(rows) }, tag: text, headers: {} };
    };
    await store.dispatch(fetchHistory());
    const held = store.getState().convert.history;
    expect(held).toEqual(rows);
    const before = store.getState();
    await store.dispatch(fetchHistory());
    expect(sent().map((r) => (r as Req & { sameAs?: string }).sameAs)).toEqual([undefined, 't1']);
    expect(store.getState()).toBe(before);
    // Another answer is read again; a conversion booked here changes the list, which then has no tag.
    text = 't2';
    rows[0]!.state = 'failed';
    await store.dispatch(fetchHistory());
    expect(store.getState().convert).toMatchObject({ history: rows, historyTag: 't2' });
    store.dispatch({ type: acceptQuote.fulfilled.type, meta: { requestId: 'x' }, payload: { conversion_id: 'c2', quote_id: 'q9', state: 'done' } });
    await store.dispatch(fetchHistory());
    expect(sent().at(-1)).not.toHaveProperty('sameAs');
    expect(store.getState().convert.history).toEqual(rows);
  });
});
