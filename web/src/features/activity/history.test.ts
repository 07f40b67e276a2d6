import { parse } from 'csv-parse/sync';
import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { buildCurrencyMap } from '../../data/wallet/amounts';
import { buildActivityItem, buildConversionItem, type FeedContext } from './activityItems';
import { buildHistoryCsv, csvAmount, csvFileName } from './historyCsv';
import { explorerName, explorerUrl } from './explorer';

const EN: Record<string, string> = {
  'txDetail.date': 'Date',
  'history.csv.kind': 'Type',
  'history.csv.coin': 'Coin',
  'txDetail.network': 'Network',
  'history.csv.amount': 'Amount',
  'history.csv.fiat': 'Fiat',
  'history.csv.status': 'Status',
  'txDetail.txid': 'TXID',
  'history.kind.deposit': 'Received',
  'history.kind.withdraw': 'Sent',
  'history.kind.convert': 'Conversion',
  'history.status.completed': 'Completed',
  'history.status.failed': 'Failed',
  'history.status.pending': 'Pending',
};
const t = ((key: string) => EN[key] ?? key) as unknown as TFunction;
const byId = buildCurrencyMap([
  { id: 'usdt', price: '1', precision: 6, networks: [{ name: 'TRC20', network_currency: { id: 'usdt.trc20' } }] },
  { id: 'btc', price: '100000', precision: 8 },
  { id: 'trx', price: '0.25', precision: 6 },
]);
const ctx: FeedContext = { t, lang: 'en', byId, code: 'USD', fx: 1, perCoin: false };

// The test runs in Asia/Kolkata (UTC+5:30): the dates are local times.
const GOLDEN = [
  '"Date","Type","Coin","Network","Amount","Fiat (USD)","Status","TXID"',
  '"2026-01-02 15:30:00","Received","USDT","TRC-20","12.500000","12.50","Completed","ab""c"',
  `"2026-01-01 05:29:59","Sent","BTC","","-0.005","500.00","Failed","'=HYPERLINK(""http://x"")"`,
  '"2025-12-31 12:00:00","Conversion","USDT","","-100","-100.00","Completed","tk_1"',
  '"2025-12-31 12:00:00","Conversion","TRX","","350.5","100.00","Completed","tk_1"',
  '"","Received","BTC","","0.00000010","0.01","Completed","\'+cmd"',
  '"","Sent","TRX","","0.000","0.00","Completed",""',
].join('\n');

describe('buildHistoryCsv', () => {
  const items = [
    buildActivityItem({ type: 'deposit', currency: 'usdt.trc20', amount: '12.500000', state: 'collected', created_at: '2026-01-02T10:00:00Z', txid: 'ab"c' }, ctx, 0),
    buildActivityItem(
      { type: 'withdraw', currency: 'btc', amount: '0.005', state: 'failed', created_at: '2025-12-31T23:59:59Z', blockchain_txid: '=HYPERLINK("http://x")' },
      ctx,
      1,
    ),
    buildConversionItem(
      { conversion_id: 'c1', from: 'usdt', to: 'trx', amount_in: '100', amount_out: '350.5', state: 'done', created_at: Date.parse('2025-12-31T06:30:00Z') / 1000, usd: '100', transfer_key: 'tk_1' },
      ctx,
    ),
    buildActivityItem({ type: 'deposit', currency: 'btc', amount: '1e-7', state: 'collected', created_at: 'not a date', txid: '+cmd' }, ctx, 3),
    buildActivityItem({ type: 'withdraw', currency: 'trx', amount: '-0.000', state: 'succeed' }, ctx, 4),
  ];

  it('writes the golden text, which a CSV parser reads back with numbers and no formula', () => {
    const csv = buildHistoryCsv(items, 'USD', t);
    expect(csv).toBe(GOLDEN);
    const rows: string[][] = parse(csv);
    expect(rows).toHaveLength(7);
    expect(rows.every((r) => r.length === 8)).toBe(true);
    for (const row of rows.slice(1)) {
      expect(Number.isFinite(Number(row[4]))).toBe(true);
      for (const cell of row) expect(cell).not.toMatch(/^[=+@\t\r]/);
    }
    expect(rows[1]![7]).toBe('ab"c');
    expect(Number(rows[3]![4])).toBe(-100);
  });

  it.each([
    ['12.5', false, '12.5'],
    ['+12.5', false, '12.5'],
    ['−3', true, '-3'],
    ['1.5e-9', false, '0.00000000'],
    ['2E3', true, '-2000.00000000'],
    [7, false, '7'],
    ['abc', false, ''],
    ['', true, ''],
    [null, true, ''],
    ['0.00', true, '0.00'],
  ])('amount %j (negative %s) -> %j', (value, negative, out) => {
    expect(csvAmount(value, negative)).toBe(out);
  });

  it('names the file by the UTC day', () => {
    expect(csvFileName(new Date('2026-03-04T22:30:00Z'))).toBe('vorlo-wallet-history-2026-03-04.csv');
  });
});

describe('explorerUrl', () => {
  const map = buildCurrencyMap([
    // As the backend answers: a token's network currency names its parent coin.
    {
      id: 'usdt',
      networks: [
        { name: 'TRC20', network_currency: { id: 'usdt.trc20', parent_id: 'usdt' } },
        { name: 'ERC20', network_currency: { id: 'usdt.erc20', parent_id: 'usdt' } },
      ],
    },
    { id: 'usdc', networks: [{ name: 'TRC20', network_currency: { id: 'usdc.tron', parent_id: 'usdc' } }] },
    { id: 'eth', explorer_transaction: 'http://etherscan.io/tx/#{txid}' },
    { id: 'sol', explorer_transaction: 'https://solscan.io/tx/{txid}' },
    { id: 'ltc', explorer_transaction: 'https://evil.example/tx/{txid}' },
  ]);
  it.each([
    // row template on an allowed host wins
    [{ txid: 'a1', explorer_transaction: 'https://tronscan.org/#/transaction/#{txid}' }, 'usdt.trc20', 'https://tronscan.org/#/transaction/a1'],
    // http and unknown hosts are skipped for the next template
    [{ txid: 'a1', explorer_transaction: 'https://attacker.test/{txid}' }, 'sol', 'https://solscan.io/tx/a1'],
    [{ txid: 'e1' }, 'eth', 'https://etherscan.io/tx/e1'],
    [{ txid: 'l1' }, 'ltc', null],
    // a token's chain is its network's, from the network's name, then from the id's suffix
    [{ txid: 't1' }, 'usdt.trc20', 'https://tronscan.org/#/transaction/t1'],
    [{ txid: 't3' }, 'usdt.erc20', 'https://etherscan.io/tx/t3'],
    [{ txid: 't4' }, 'usdc.tron', 'https://tronscan.org/#/transaction/t4'],
    [{ txid: 't2' }, 'usdc.erc20', 'https://etherscan.io/tx/t2'],
    [{ blockchain_txid: 'b1' }, 'btc', 'https://mempool.space/tx/b1'],
    // the id is encoded, so it cannot change the path or the host
    [{ txid: '../x?y#z' }, 'btc', 'https://mempool.space/tx/..%2Fx%3Fy%23z'],
    [{ txid: '@evil.test' }, 'btc', 'https://mempool.space/tx/%40evil.test'],
    [{}, 'btc', null],
  ])('%j on %s', (row, currency, url) => {
    expect(explorerUrl(row, currency, map)).toBe(url);
  });

  it('names the explorer by its host', () => {
    expect(explorerName('https://www.etherscan.io/tx/1')).toBe('Etherscan');
    expect(explorerName('https://mempool.space/tx/1')).toBe('Mempool');
    expect(explorerName('nonsense')).toBe('Explorer');
  });
});
