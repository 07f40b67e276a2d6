import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { buildCurrencyMap } from '../../data/wallet/amounts';
import { initialTransactionsState } from '../../data/transactions/transactionsSlice';
import { buildViews, findItem } from './activityFeed';
import { applyOnHold, buildActivityItem, buildConversionItem, dayLabel, groupByDay, localDayKey, rowStatus } from './activityItems';

const t = ((key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key)) as unknown as TFunction;
const byId = buildCurrencyMap([
  { id: 'usdt', price: '1', precision: 6, min_confirmations: 20, networks: [{ name: 'TRC20', network_currency: { id: 'usdt.trc20' } }] },
]);
const ctx = { t, lang: 'en', byId, code: 'USD', fx: 1, perCoin: false };

describe('rowStatus', () => {
  it.each([
    ['deposit', 'confirming', 'pending'],
    ['deposit', 'accepted', 'done'],
    ['withdraw', 'accepted', 'pending'],
    ['withdraw', 'skipped', 'failed'],
    ['deposit', 'REJECTED', 'failed'],
    ['withdraw', 'succeed', 'done'],
  ])('%s %s', (type, state, status) => {
    expect(rowStatus({ type, state })).toBe(status);
  });
});

describe('buildActivityItem', () => {
  it('formats a confirming deposit on a network with its confirmation count', () => {
    const item = buildActivityItem(
      { type: 'deposit', currency: 'usdt.trc20', amount: '12.500000', state: 'confirming', confirmations: 25, created_at: '2026-01-02T10:00:00Z', txid: 'ab' },
      ctx,
      0,
    );
    expect(item).toMatchObject({
      kind: 'deposit',
      status: 'pending',
      amount: '+12.5\u00a0USDT',
      amountTone: 'gn',
      network: 'TRC-20',
      secondary: '$12.50',
      key: 'deposit:usdt.trc20:ab:0',
      statusShort: 'history.confirmationsShort {"n":20,"m":20}',
    });
    expect(item.subtitle.startsWith('USDT · TRC-20 · ')).toBe(true);
  });

  // The row's title and amount follow the state: only a deposit that arrives (or is arriving)
  // reads "Received" with a credit's "+".
  it.each([
    ['succeed', 'history.kind.deposit', '+0.01\u00a0USDT', 'gn'],
    ['confirming', 'history.kind.deposit', '+0.01\u00a0USDT', 'gn'],
    ['failed', 'history.kind.depositFailed', '0.01\u00a0USDT', 'mu'],
    ['rejected', 'history.kind.depositFailed', '0.01\u00a0USDT', 'mu'],
    ['canceled', 'history.kind.depositFailed', '0.01\u00a0USDT', 'mu'],
  ])('a deposit %s is titled %s with %s', (state, title, amount, tone) => {
    const item = buildActivityItem({ type: 'deposit', currency: 'usdt', amount: '0.01', state, created_at: '2026-01-02T10:00:00Z' }, ctx, 0);
    expect(item).toMatchObject({ title, amount, amountTone: tone });
  });

  it('turns a withdrawal on hold into a pending item with its own labels', () => {
    const item = applyOnHold(buildActivityItem({ type: 'withdraw', currency: 'usdt', amount: '5', state: 'skipped' }, ctx, 1), t);
    expect(item).toMatchObject({ status: 'pending', amount: '−5\u00a0USDT', amountTone: 'tx', statusShort: 'desktop:tx.onHoldShort', onHold: true });
  });
});

describe('status of a transaction row', () => {
  const failed = ['failed', 'rejected', 'canceled', 'errored', 'skipped', 'refunding'];
  const pendingDeposit = ['submitted', 'processing', 'fee_processing', 'aml_processing', 'aml_suspicious', 'confirming'];
  const pendingWithdraw = ['prepared', 'submitted', 'accepted', 'processing', 'confirming', 'under_review', 'to_reject'];
  const cases: [string, string, string][] = [
    ...failed.flatMap((s) => [['deposit', s, 'failed'], ['withdraw', s, 'failed']] as [string, string, string][]),
    ...pendingDeposit.map((s) => ['deposit', s, 'pending'] as [string, string, string]),
    ...pendingWithdraw.map((s) => ['withdraw', s, 'pending'] as [string, string, string]),
    ['deposit', 'prepared', 'done'],
    ['deposit', 'under_review', 'done'],
    // A withdrawal state the page does not know is not told as sent.
    ['withdraw', 'aml_processing', 'pending'],
    ['deposit', 'collected', 'done'],
    ['withdraw', 'Processing', 'pending'],
    ['deposit', '', 'done'],
  ];
  it.each(cases)('%s %s is %s', (type, state, status) => {
    expect(rowStatus({ type, state })).toBe(status);
  });

  it('reads aasm_state when state is absent', () => {
    expect(rowStatus({ type: 'withdraw', aasm_state: 'ACCEPTED' })).toBe('pending');
    expect(rowStatus({ type: 'withdraw', state: 'succeed', aasm_state: 'failed' })).toBe('done');
  });

  it('labels a send awaiting approval and one on hold', () => {
    const approval = buildActivityItem({ type: 'withdraw', currency: 'usdt', amount: '5', state: 'accepted' }, ctx, 0);
    expect([approval.statusLabel, approval.statusShort]).toEqual(['history.status.approval', 'history.status.approvalShort']);
    const held = applyOnHold(buildActivityItem({ type: 'withdraw', currency: 'usdt', amount: '5', state: 'skipped' }, ctx, 0), t);
    expect([held.status, held.statusLabel]).toEqual(['pending', 'desktop:tx.onHold']);
    // A failed deposit is not on hold.
    const rejected = applyOnHold(buildActivityItem({ type: 'deposit', currency: 'usdt', amount: '5', state: 'skipped' }, ctx, 0), t);
    expect([rejected.status, rejected.amountTone]).toEqual(['failed', 'mu']);
  });
});

describe('detail keys and find', () => {
  const T = Date.parse('2026-02-03T04:05:06.789Z');
  const send = { id: 41, type: 'withdraw', currency: 'usdt.trc20', amount: '5', state: 'succeed', created_at: new Date(T).toISOString() };
  const cached = { id: 77, type: 'deposit', currency: 'btc', amount: '1', state: 'collected', txid: 'cafe', created_at: '2026-01-01T00:00:00Z' };
  const source = (rows: Record<string, unknown>[], byParent: Record<string, Record<string, unknown>[]> = {}) => ({
    transactions: {
      ...initialTransactionsState,
      transactions: rows,
      byParent: Object.fromEntries(Object.entries(byParent).map(([k, items]) => [k, { items, loading: false, error: null }])),
    },
    history: [],
  });

  it('keys a send by its currency and time, others by their id', () => {
    expect(buildActivityItem(send, ctx, 0).detailKey).toBe(`withdraw:usdt.trc20:${T}`);
    expect(buildActivityItem(cached, ctx, 0).detailKey).toBe('deposit:btc:cafe');
    expect(buildActivityItem({ type: 'withdraw', currency: 'btc', id: 9, created_at: 'soon' }, ctx, 0).detailKey).toBe('withdraw:btc:9');
  });

  it.each([
    ['exact key in the views', `withdraw:usdt.trc20:${T}`, 41],
    ['1,500 ms off', `withdraw:usdt.trc20:${T + 1500}`, 41],
    ['1,999 ms early', `withdraw:usdt.trc20:${T - 1999}`, 41],
    ['2,000 ms off', `withdraw:usdt.trc20:${T + 2000}`, null],
    ['2,000 ms off but the number is the id', 'withdraw:usdt.trc20:41', 41],
    ['another currency', `withdraw:usdt:${T}`, null],
    ['a row of a per-coin cache', 'deposit:btc:cafe', 77],
    ['unknown', 'deposit:btc:none', null],
  ])('%s', (_name, key, id) => {
    const src = source([send], { btc: [cached] });
    const views = buildViews(src, ctx);
    expect(findItem(key, views, src, ctx)?.tx?.id ?? null).toBe(id);
  });

  it('finds a send by its time in a per-coin cache when the views lack it', () => {
    const src = source([], { usdt: [send] });
    expect(findItem(`withdraw:usdt.trc20:${T + 900}`, [], src, ctx)?.tx?.id).toBe(41);
  });
});

describe('conversions in the feed', () => {
  const at = Date.parse('2026-01-05T08:00:00Z');
  const conversion = { conversion_id: 'c9', from: 'usdt', to: 'trx', amount_in: '100', amount_out: '350.5', state: 'done', usd: '100', transfer_key: 'tk' };

  it('reads created_at in seconds and in milliseconds as the same moment', () => {
    const src = {
      transactions: { ...initialTransactionsState, transactions: [{ type: 'deposit', currency: 'usdt', amount: '1', state: 'collected', created_at: new Date(at - 1000).toISOString() }] },
      history: [
        { ...conversion, conversion_id: 's', created_at: at / 1000 },
        { ...conversion, conversion_id: 'ms', created_at: at },
      ],
    };
    const views = buildViews(src, ctx);
    expect(views.map((v) => [v.detailKey, v.at])).toEqual([
      ['convert:s', at],
      ['convert:ms', at],
      [`deposit:usdt:${new Date(at - 1000).toISOString()}`, at - 1000],
    ]);
    expect(views[0]).toMatchObject({ amount: '+350.5\u00a0TRX', secondary: '−100\u00a0USDT', amountTone: 'gn', fiatValue: 100 });
    expect(buildViews(src, ctx, { filter: 'convert' })).toHaveLength(2);
    expect(buildViews(src, ctx, { filter: 'deposit', limit: 1 })).toHaveLength(1);
  });

  it('shows the sent side first on the screen of the coin that was given', () => {
    const given = buildConversionItem({ ...conversion, created_at: at }, { ...ctx, perCoin: true, perspective: 'usdt' });
    expect(given).toMatchObject({ amount: '−100\u00a0USDT', secondary: '+350.5\u00a0TRX', amountTone: 'tx' });
    const failed = buildConversionItem({ ...conversion, state: 'failed', created_at: at }, ctx);
    expect([failed.amountTone, failed.statusLabel]).toEqual(['mu', 'history.status.failed']);
  });
});

describe('groupByDay and dayLabel', () => {
  const now = new Date(2026, 4, 10, 12, 0).getTime();
  const at = (d: number, h: number) => new Date(2026, 4, d, h).getTime();
  const item = (d: number, h: number) => ({ dayKey: localDayKey(at(d, h)), at: at(d, h) });

  it('keeps the order inside a day and puts the newest day first', () => {
    const groups = groupByDay([item(9, 8), item(10, 1), item(9, 23), item(10, 0)]);
    expect(groups.map((g) => [g.dayKey, g.at, g.items.length])).toEqual([
      ['2026-4-10', at(10, 1), 2],
      ['2026-4-9', at(9, 23), 2],
    ]);
    expect(groups[1]!.items.map((i) => i.at)).toEqual([at(9, 8), at(9, 23)]);
  });

  it.each([
    [10, 'common.today'],
    [9, 'common.yesterday'],
    [1, '1 May'],
  ])('day %i reads %s', (d, label) => {
    const { dayKey, at: time } = item(d, 0);
    expect(dayLabel(dayKey, time, t, 'en', now).replace(/^May\s(\d+)$/, '$1 May')).toBe(label);
  });
});
