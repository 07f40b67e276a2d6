import { describe, expect, it } from 'vitest';
import type { Beneficiary } from '../beneficiaries/beneficiariesSlice';
import { acknowledgementKey, buildRecipientHistory, recipientVerdict, type NetworkOption, type RecentRecipient, type RecipientInput } from '.';

const OWN = 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH';
const SAVED = 'TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf';
const RECENT = '0x8617E340B3D01FA5F11F306F4090FD50E238070D';
const NEW = '0x52908400098527886E0F7030069857D2E4169EE7';
const LOOKALIKE_OF_SAVED = SAVED.replace('opYR', 'qqqq');

const ali: Beneficiary = { id: 1, currency: 'usdt.trc20', name: 'Ali Shop', state: 'active', data: { address: SAVED } };
const aliBtc: Beneficiary = { id: 2, currency: 'btc', name: 'Ali BTC', state: 'active', data: NEW };
const pending: Beneficiary = { id: 3, currency: 'usdt.trc20', name: 'Alina', state: 'pending', data: { address: RECENT } };

const networks: NetworkOption[] = [
  { effectiveId: 'usdt.trc20', name: 'TRC20', label: 'Tron (TRC-20)', withdrawalEnabled: true },
  { effectiveId: 'usdt.erc20', name: 'ERC20', label: 'Ethereum (ERC-20)', withdrawalEnabled: false },
  { effectiveId: 'usdt.bep20', name: 'BEP20', label: 'BNB Smart Chain', withdrawalEnabled: true },
];

const recent = (address: string, lastAt: number): RecentRecipient => ({ address, key: address.toLowerCase(), lastAt, count: 1, name: null, beneficiaryId: null });

const base: RecipientInput = {
  raw: '',
  source: 'typed',
  coin: 'usdt',
  effId: 'usdt.trc20',
  networkName: 'TRC20',
  networks,
  beneficiaries: [ali, pending],
  recents: [],
  ownAddresses: [OWN],
  bookState: 'ok',
  feedState: 'ok',
};

describe('recipientVerdict', () => {
  it.each<[string, Partial<RecipientInput>, Record<string, unknown>, boolean]>([
    ['blank', { raw: '  \u200B ' }, { kind: 'empty' }, false],
    ['name search (active only)', { raw: ' ali ' }, { kind: 'search', query: 'ali', matches: [ali] }, false],
    ['refusal before anything else', { raw: 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t' }, { kind: 'refusal', key: 'withdraw.link.tokenContract' }, false],
    ['refusal with variables', { raw: `ethereum:${NEW}@56` }, { kind: 'refusal', key: 'withdraw.link.otherChain', vars: { id: '56' } }, false],
    ['link for another coin', { raw: 'bitcoin:1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2' }, { kind: 'otherCoin', asset: 'btc' }, false],
    ['wrong network, with a switch', { raw: NEW }, { kind: 'wrongNetwork', detected: 'ethereum', switchTo: networks[2] }, false],
    ['wrong network, nothing detected', { raw: 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZY0' }, { kind: 'wrongNetwork', detected: null, switchTo: null }, false],
    ['own deposit address', { raw: ` ${OWN} ` }, { kind: 'self' }, true],
    ['saved beneficiary', { raw: SAVED }, { kind: 'saved', beneficiary: ali }, true],
    ['look-alike of a saved one', { raw: LOOKALIKE_OF_SAVED }, { kind: 'lookalike', lookalike: { address: SAVED, name: 'Ali Shop', kind: 'saved' } }, true],
    ['new address', { raw: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8' }, { kind: 'new', unchecked: false }, true],
    ['new address, book unreadable', { raw: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8', bookState: 'error' }, { kind: 'new', unchecked: true }, true],
  ])('%s', (_name, input, verdict, valid) => {
    const check = recipientVerdict({ ...base, ...input });
    expect(check.verdict).toEqual(verdict);
    expect(check.valid).toBe(valid);
  });

  it("compares with the coin's entries the backend files under the coin id too, but only the network's can receive", () => {
    const underCoin: Beneficiary = { id: 5, currency: 'usdt', name: 'Ali (coin)', state: 'active', data: { address: SAVED } };
    const input = { ...base, beneficiaries: [underCoin, aliBtc] };
    expect(recipientVerdict({ ...input, raw: LOOKALIKE_OF_SAVED }).verdict).toEqual({
      kind: 'lookalike',
      lookalike: { address: SAVED, name: 'Ali (coin)', kind: 'saved' },
    });
    // The very address is known, yet that entry cannot receive a send on this network.
    expect(recipientVerdict({ ...input, raw: SAVED }).verdict).toMatchObject({ kind: 'new' });
    // Another coin's entries are no look-alike of this coin's send.
    const otherCoin: Beneficiary = { ...underCoin, id: 6, currency: 'trx' };
    expect(recipientVerdict({ ...base, beneficiaries: [otherCoin], raw: LOOKALIKE_OF_SAVED }).verdict).toMatchObject({ kind: 'new' });
  });

  it.each<[string, Partial<RecipientInput>, Record<string, unknown>, boolean]>([
    ['the activity feed loading', { feedState: 'loading' }, { kind: 'checking' }, false],
    ['the address book loading', { bookState: 'loading' }, { kind: 'checking' }, false],
    ['both failed', { bookState: 'error', feedState: 'error' }, { kind: 'new', unchecked: true }, true],
  ])('a new address is not called new while %s', (_name, input, verdict, valid) => {
    const check = recipientVerdict({ ...base, raw: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8', ...input });
    expect(check.verdict).toEqual(verdict);
    expect(check.valid).toBe(valid);
  });

  it('decides what it can while the history loads: a saved address, a look-alike', () => {
    expect(recipientVerdict({ ...base, raw: SAVED, feedState: 'loading' }).verdict).toMatchObject({ kind: 'saved' });
    expect(recipientVerdict({ ...base, raw: LOOKALIKE_OF_SAVED, feedState: 'loading' }).verdict).toMatchObject({ kind: 'lookalike' });
  });

  it('an address on a network of unknown family is plausible at most, and needs the go-ahead', () => {
    const onMainnet = { ...base, effId: 'usdt', networkName: 'mainnet' };
    for (const raw of ['TJRabPrwbZy45sbavfcjinPJC18kjpRTv8', NEW]) {
      const check = recipientVerdict({ ...onMainnet, raw });
      expect(check).toMatchObject({ verdict: { kind: 'new' }, valid: true, familyUnknown: true });
      expect(acknowledgementKey(check)).not.toBeNull();
    }
    const known = recipientVerdict({ ...base, raw: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8' });
    expect(known.familyUnknown).toBe(false);
    expect(acknowledgementKey(known)).toBeNull();
    // Another look-alike target asks again.
    const a = acknowledgementKey(recipientVerdict({ ...base, raw: LOOKALIKE_OF_SAVED }));
    const b = acknowledgementKey(recipientVerdict({ ...base, raw: LOOKALIKE_OF_SAVED, ownAddresses: [SAVED.replace('9XRt', 'zzzz')], beneficiaries: [] }));
    expect(a).not.toBeNull();
    expect(b).not.toBe(a);
  });

  it('refuses an address of another family on a Solana network and offers the network that takes it', () => {
    const usdc: NetworkOption[] = [
      { effectiveId: 'usdc.erc20', name: 'ERC20', label: 'Ethereum', withdrawalEnabled: true },
      { effectiveId: 'usdc.sol', name: 'SOL', label: 'Solana', withdrawalEnabled: true },
    ];
    const onSolana = { ...base, coin: 'usdc', effId: 'usdc.sol', networkName: 'SOL', networks: usdc, beneficiaries: [], ownAddresses: [] };
    expect(recipientVerdict({ ...onSolana, raw: NEW })).toMatchObject({ valid: false, verdict: { kind: 'wrongNetwork', detected: 'ethereum', switchTo: usdc[0] } });
    const sol = recipientVerdict({ ...onSolana, raw: '9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM' });
    expect(sol).toMatchObject({ valid: true, familyUnknown: false, verdict: { kind: 'new', unchecked: false } });
    const back = recipientVerdict({ ...onSolana, effId: 'usdc.erc20', networkName: 'ERC20', raw: sol.text });
    expect(back.verdict).toEqual({ kind: 'wrongNetwork', detected: 'solana', switchTo: usdc[1] });
  });

  it('does not call a beneficiary of another coin saved', () => {
    const check = recipientVerdict({ ...base, coin: 'eth', effId: 'eth', networkName: 'Ethereum', raw: NEW, ownAddresses: [], beneficiaries: [aliBtc] });
    expect(check.verdict).toEqual({ kind: 'new', unchecked: false });
  });

  it('finds look-alikes among recents and skips disabled networks for the switch', () => {
    const twin = `${RECENT.slice(0, 6)}${'0'.repeat(32)}${RECENT.slice(-4)}`;
    const check = recipientVerdict({
      ...base,
      coin: 'usdt',
      effId: 'usdt.erc20',
      networkName: 'ERC20',
      raw: twin,
      recents: [recent(RECENT, 5)],
    });
    expect(check.verdict).toEqual({ kind: 'lookalike', lookalike: { address: RECENT, name: null, kind: 'recent' } });
    const blocked = networks.map((n) => ({ ...n, withdrawalEnabled: n.effectiveId === 'usdt.trc20' }));
    expect(recipientVerdict({ ...base, networks: blocked, raw: NEW }).verdict).toEqual({ kind: 'wrongNetwork', detected: 'ethereum', switchTo: null });
  });
});

describe('buildRecipientHistory', () => {
  const rows = [
    { type: 'withdraw', currency: 'USDT.TRC20', state: 'succeed', rid: SAVED, created_at: '2026-03-01T10:00:00Z' },
    { type: 'withdraw', currency: 'usdt.trc20', state: 'accepted', rid: ` ${SAVED} `, created_at: '2026-03-05T10:00:00Z' },
    { type: 'withdraw', currency: 'usdt.trc20', state: 'rejected', rid: 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8', created_at: '2026-03-06T10:00:00Z' },
    { type: 'withdraw', currency: 'usdt.trc20', state: 'succeed', address: OWN, created_at: '2026-03-07T10:00:00Z' },
    { type: 'withdraw', currency: 'usdt.erc20', state: 'succeed', rid: RECENT, created_at: '2026-03-08T10:00:00Z' },
    { type: 'withdraw', currency: 'usdt.trc20', state: 'succeed', rid: 'TBd1aMNhBQKrpDz6NxvZ1sm2ZrJVZ8T3xq', created_at: 'later' },
    { type: 'deposit', currency: 'usdt.trc20', state: 'succeed', address: 'TMuA6YqfCeX8EhbfYEg5y7S4DqzSJireY9', created_at: '2026-03-09T10:00:00Z' },
  ];

  it('groups usable withdrawals by recipient, newest first, with the saved name', () => {
    const history = buildRecipientHistory(rows, 'usdt.trc20', [ali], OWN, 'ok');
    expect(history.recents).toEqual([
      { address: ` ${SAVED} `.trim(), key: SAVED, lastAt: Date.parse('2026-03-05T10:00:00Z'), count: 2, name: 'Ali Shop', beneficiaryId: 1 },
      { address: 'TBd1aMNhBQKrpDz6NxvZ1sm2ZrJVZ8T3xq', key: 'TBd1aMNhBQKrpDz6NxvZ1sm2ZrJVZ8T3xq', lastAt: 0, count: 1, name: null, beneficiaryId: null },
    ]);
    expect(history.trustOf(SAVED)).toEqual({ kind: 'known', lastAt: Date.parse('2026-03-05T10:00:00Z'), count: 2 });
    expect(history.trustOf('TJRabPrwbZy45sbavfcjinPJC18kjpRTv8')).toEqual({ kind: 'first' });
    expect(history.lastSent.get(SAVED)).toBe(Date.parse('2026-03-05T10:00:00Z'));
  });

  it('knows nothing while the feed is not ok', () => {
    const history = buildRecipientHistory(rows, 'usdt.trc20', [ali], OWN, 'error');
    expect(history.recents).toEqual([]);
    expect(history.trustOf(SAVED)).toEqual({ kind: 'unknown' });
  });
});
