import { describe, expect, it } from 'vitest';
import {
  applyDustWaiver,
  balanceAction,
  balanceActionPath,
  type BalanceAction,
  deletionEligibility,
  dustFingerprint,
  dustUsdCents,
  isValidDustList,
  mergeVerdicts,
  recheckDecision,
  serverBlockersVerdict,
  shownBlockers,
  type CurrencyFacts,
  type CurrencyLookup,
  type DeletionInput,
  type DeletionVerdict,
  type DustRow,
  type RecheckDecision,
} from './deletion';

const NOW = Date.parse('2026-12-16T12:00:00Z');
const empty: DeletionInput = { balances: [], transactions: [], earnPositions: [] };
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe('deletionEligibility', () => {
  it('is eligible with nothing held or in flight', () => {
    expect(deletionEligibility(empty, NOW)).toMatchObject({ eligible: true, blockers: [] });
  });

  it.each([
    ['unknown balances', { balances: null }, ['unknown']],
    ['funded and locked rows', { balances: [{ currency: 'USDT.TRC20', balance: ' 5.0 ', locked: '0' }, { currency: 'btc', balance: '0', locked: '0.1' }] }, ['balance', 'pending']],
    ['a negative balance', { balances: [{ currency: 'btc', balance: -1, locked: 0 }] }, ['unknown']],
    ['a row without currency', { balances: [{ balance: '1', locked: '0' }] }, ['balance', 'unknown']],
    ['a withdrawal in flight', { transactions: [{ type: 'withdraw', state: 'processing' }] }, ['pending']],
    ['a prepared withdrawal 5 minutes old', { transactions: [{ type: 'withdraw', state: 'prepared', updated_at: ago(300_000) }] }, ['pending']],
    ['a prepared withdrawal 11 minutes old', { transactions: [{ type: 'withdraw', state: 'prepared', updated_at: ago(660_000) }] }, []],
    ['a prepared withdrawal without a date', { transactions: [{ type: 'withdraw', state: 'prepared', updated_at: 'soon' }] }, ['unknown']],
    ['a deposit by aasm_state', { transactions: [{ type: 'deposit', aasm_state: 'AML_Processing' }] }, ['pending']],
    ['a deposit in an unlisted state', { transactions: [{ type: 'deposit', state: 'wandering' }] }, ['unknown']],
    ['finished transfers', { transactions: [{ type: 'deposit', state: 'collected' }, { type: 'withdraw', state: 'succeed' }] }, []],
    ['a row without state', { transactions: [{ type: 'deposit' }] }, ['unknown']],
    ['open earn positions', { earnPositions: [{ state: 'active' }, { state: 'redeemed' }, { state: 'failed' }] }, ['earn']],
    ['unknown earn positions', { earnPositions: null }, ['unknown']],
  ])('%s', (_name, part, blockers) => {
    const verdict = deletionEligibility({ ...empty, ...part } as DeletionInput, NOW);
    expect(verdict.blockers).toEqual(blockers);
    expect(verdict.eligible).toBe(blockers.length === 0);
  });

  it('lists funded and locked tickers by parent and counts pending rows', () => {
    const verdict = deletionEligibility(
      {
        balances: [
          { currency: 'usdt.trc20', balance: '5', locked: '0' },
          { currency: 'usdt.erc20', balance: '1', locked: '2' },
        ],
        transactions: [{ type: 'withdraw', state: 'submitted' }, { type: 'deposit', state: 'submitted' }],
        earnPositions: [{ state: 'active' }],
      },
      NOW,
    );
    expect(verdict).toMatchObject({
      fundedAssets: ['USDT'],
      fundedRows: [
        { currency: 'usdt.trc20', balance: '5' },
        { currency: 'usdt.erc20', balance: '1' },
      ],
      lockedAssets: ['USDT'],
      pendingCount: 2,
      earnCount: 1,
      blockers: ['balance', 'pending', 'earn'],
    });
  });
});

describe('backend blockers', () => {
  it('maps codes, sums counts and keeps only well-formed currencies', () => {
    const verdict = serverBlockersVerdict([
      { code: 'balance', count: 2, currencies: [' BTC ', 'usdt.trc20', '../etc', ''] },
      { code: 'withdraw_pending', count: 2 },
      { code: 'deposit_pending', count: 'x' },
      { code: 'earn_position', count: 3 },
      { code: 'kyc_review' },
    ]);
    expect(verdict).toMatchObject({
      eligible: false,
      blockers: ['balance', 'pending', 'earn', 'support'],
      fundedAssets: ['BTC', 'USDT'],
      fundedRows: [
        { currency: 'btc', balance: null },
        { currency: 'usdt.trc20', balance: null },
      ],
      pendingCount: 3,
      earnCount: 3,
    });
  });

  it('reads an empty or malformed list as a case for support', () => {
    expect(serverBlockersVerdict([]).blockers).toEqual(['support']);
    expect(serverBlockersVerdict(undefined).blockers).toEqual(['support']);
  });

  it('merges both sides and drops local dust the backend still counts as funded', () => {
    const local = {
      ...deletionEligibility({ ...empty, balances: [{ currency: 'trx', balance: '3', locked: '0' }], transactions: [{ type: 'withdraw', state: 'submitted' }] }, NOW),
      dust: [
        { currency: 'btc', balance: '0.00000001', usd: '0.0009' },
        { currency: 'eth', balance: '0.000001', usd: '0.003' },
      ],
    };
    const server = serverBlockersVerdict([
      { code: 'balance', currencies: ['btc', 'trx'] },
      { code: 'withdraw_pending', count: 4 },
    ]);
    const merged = mergeVerdicts(local, server);
    expect(merged.blockers).toEqual(['balance', 'pending']);
    expect(merged.fundedRows).toEqual([
      { currency: 'trx', balance: '3' },
      { currency: 'btc', balance: null },
    ]);
    expect(merged.fundedAssets).toEqual(['TRX', 'BTC']);
    expect(merged.pendingCount).toBe(4);
    expect(merged.dust?.map((d) => d.currency)).toEqual(['eth']);
    expect(mergeVerdicts(local, null)).toBe(local);
  });

  it('puts an unconfirmed e-mail first in place of the unknown check', () => {
    expect(shownBlockers(['balance', 'unknown'], true)).toEqual(['verifyEmail', 'balance']);
    expect(shownBlockers(['balance', 'unknown'], false)).toEqual(['balance', 'unknown']);
    expect(shownBlockers(['balance'], true)).toEqual(['balance']);
  });
});

const facts = (over: Partial<CurrencyFacts> = {}): CurrencyFacts => ({
  precision: 6,
  minWithdraw: '1',
  fee: '0.5',
  price: '1.0',
  withdrawalEnabled: true,
  ...over,
});

const lookupOf = (table: Record<string, CurrencyFacts>): CurrencyLookup => (c) => table[c] ?? null;
const funded = (rows: [string, string][], locked: string[] = []) => ({
  ...deletionEligibility(
    {
      ...empty,
      balances: [...rows.map(([currency, balance]) => ({ currency, balance, locked: '0' })), ...locked.map((c) => ({ currency: c, balance: '0', locked: '1' }))],
    },
    NOW,
  ),
});

describe('applyDustWaiver', () => {
  it('takes a tiny stablecoin balance out of the blockers', () => {
    const verdict = applyDustWaiver(funded([['usdt', '0.000004']]), lookupOf({ usdt: facts() }));
    expect(verdict).toMatchObject({ eligible: true, blockers: [], fundedRows: [], fundedAssets: [] });
    expect(verdict.dust).toEqual([{ currency: 'usdt', balance: '0.000004', usd: '0.000004' }]);
    expect(dustUsdCents(verdict.dust![0]!.usd)).toBeNull();
  });

  it.each([
    ['a withdrawable balance', [['usdt', '2']], { usdt: facts() }],
    ['a non-stablecoin priced at exactly 1', [['trx', '0.5']], { trx: facts({ price: '1' }) }],
    ['a stablecoin priced off its peg', [['usdc', '0.5']], { usdc: facts({ price: '0.8' }) }],
    ['a balance worth more than 1 USD', [['btc', '0.0001']], { btc: facts({ precision: 8, minWithdraw: '0.001', fee: '0.0005', price: '40000' }) }],
    ['an unknown currency', [['xyz', '0.1']], {}],
    ['an unreadable precision', [['usdt', '0.1']], { usdt: facts({ precision: 31 }) }],
    ['an unreadable fee', [['usdt', '0.1']], { usdt: facts({ fee: 'n/a' }) }],
  ] as [string, [string, string][], Record<string, CurrencyFacts>][])('keeps %s as a blocker', (_name, rows, table) => {
    const verdict = applyDustWaiver(funded(rows), lookupOf(table));
    expect(verdict.blockers).toEqual(['balance']);
    expect(verdict.dust).toEqual([]);
  });

  it('leaves rows of a currency with locked funds alone', () => {
    const verdict = applyDustWaiver(funded([['usdt', '0.1']], ['usdt.trc20']), lookupOf({ usdt: facts() }));
    expect(verdict.dust).toEqual([]);
    expect(verdict.blockers).toEqual(['balance', 'pending']);
  });

  it('keeps the balance blocker for the rows that are not dust', () => {
    const verdict = applyDustWaiver(funded([['usdt', '0.1'], ['btc', '1']]), lookupOf({ usdt: facts(), btc: facts({ price: '40000' }) }));
    expect(verdict.blockers).toEqual(['balance']);
    expect(verdict.fundedAssets).toEqual(['BTC']);
    expect(verdict.dust?.map((d) => d.currency)).toEqual(['usdt']);
  });

  it('counts withdrawals switched off as not withdrawable', () => {
    const verdict = applyDustWaiver(funded([['ltc', '0.01']]), lookupOf({ ltc: facts({ price: '70', withdrawalEnabled: false, minWithdraw: '0.02' }) }));
    expect(verdict.dust).toEqual([{ currency: 'ltc', balance: '0.01', usd: '0.7' }]);
    expect(dustUsdCents('0.7')).toBe('0.70');
    expect(dustUsdCents('0.0123')).toBe('0.02');
  });

  it('offers no dust without currency data or a balance blocker', () => {
    expect(applyDustWaiver(funded([['usdt', '0.1']]), null).dust).toEqual([]);
    expect(applyDustWaiver(funded([]), lookupOf({})).dust).toEqual([]);
  });

  it('does not offer 21 dust rows', () => {
    const rows: [string, string][] = Array.from({ length: 21 }, (_, i) => [`c${i}`, '0.1']);
    const table = Object.fromEntries(rows.map(([c]) => [c, facts({ price: '2' })]));
    const verdict = applyDustWaiver(funded(rows), lookupOf(table));
    expect(verdict.blockers).toEqual(['balance']);
    expect(verdict.dust).toEqual([]);
  });
});

describe('dust lists', () => {
  const row = (currency: string, balance: string) => ({ currency, balance, usd: '0.1' });
  it.each([
    [[row('usdt', '0.5')], true],
    [[row('usdt', '0.50')], true],
    [[row('usdt', '0')], false],
    [[row('usdt', '0.000')], false],
    [[row('usdt', '-1')], false],
    [[row('usdt', '1e-5')], false],
    [[row('usdt', `0.${'1'.repeat(19)}`)], false],
    [[row('usdt', '1'.repeat(31))], false],
    [[row('USDT', '1')], false],
    [[row('usdt', '1'), row('usdt', '2')], false],
    [Array.from({ length: 20 }, (_, i) => row(`c${i}`, '1')), true],
    [Array.from({ length: 21 }, (_, i) => row(`c${i}`, '1')), false],
    [[row('a'.repeat(31), '1')], false],
  ])('%#', (list, valid) => {
    expect(isValidDustList(list)).toBe(valid);
  });

  it('fingerprints the normalised rows in sorted order', () => {
    expect(dustFingerprint([row('usdt', '0.50'), row('btc', '0.1')])).toBe('btc:0.1|usdt:0.5');
    expect(dustFingerprint([row('btc', '0.1'), row('usdt', '0.5')])).toBe(dustFingerprint([row('usdt', '0.50'), row('btc', '0.10')]));
  });
});

describe('balanceAction', () => {
  const table = lookupOf({ usdt: facts(), btc: facts({ precision: 8, minWithdraw: '0.001', fee: '0.0005' }) });
  it.each([
    [[{ currency: 'usdt', balance: '10' }], null, { kind: 'pick' }],
    [[{ currency: 'usdt', balance: '10' }], table, { kind: 'send', currency: 'usdt' }],
    [[{ currency: 'usdt', balance: '10' }, { currency: 'btc', balance: '1' }], table, { kind: 'pick' }],
    [[{ currency: 'usdt', balance: '1.2' }, { currency: 'btc', balance: null }], table, { kind: 'send', currency: 'usdt' }],
    [[{ currency: 'usdt', balance: '0.4' }], table, { kind: 'support' }],
    [[{ currency: 'usdt', balance: '1.0000001' }], lookupOf({ usdt: facts({ fee: '1' }) }), { kind: 'support' }],
  ])('%#', (rows, lookup, action) => {
    expect(balanceAction(rows, lookup)).toEqual(action);
  });

  it.each([
    [{ kind: 'send', currency: 'usdt.trc20' }, '/send/usdt.trc20'],
    [{ kind: 'send', currency: 'BTC' }, '/send/btc'],
    [{ kind: 'pick' }, '/send'],
  ] as [BalanceAction, string][])('"Send money" for %j opens %s', (action, path) => {
    expect(balanceActionPath(action)).toBe(path);
  });
});

describe('recheckDecision', () => {
  const dust = [{ currency: 'usdt', balance: '0.1', usd: '0.1' }];
  const eligible = { ...funded([]), dust };
  const print = dustFingerprint(dust);
  it.each([
    ['the same list, waived', eligible, dust, print, { kind: 'send' }],
    ['no dust at all', { ...funded([]), dust: [] }, [], null, { kind: 'send' }],
    ['a list that changed after the waiver', { ...eligible, dust: [{ ...dust[0]!, balance: '0.2' }] }, dust, print, { kind: 'changed' }],
    ['new dust the user never saw', eligible, [], null, { kind: 'changed' }],
    ['dust shown but not waived', eligible, dust, null, { kind: 'changed' }],
    ['a new blocker', funded([['btc', '1']]), dust, print, { kind: 'blocked', message: 'changed' }],
    ['a check that failed', deletionEligibility({ ...empty, balances: null }, NOW), [], null, { kind: 'blocked', message: 'unknown' }],
  ] as [string, DeletionVerdict, DustRow[], string | null, RecheckDecision][])('%s', (_name, fresh, shown, waiver, decision) => {
    expect(recheckDecision(fresh, shown, waiver)).toEqual(decision);
  });
});
