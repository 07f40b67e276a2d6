import { beforeAll, describe, expect, it } from 'vitest';
import en from '../../shared/i18n/locales/en-EN/translation.json';
import {
  addressFamilyOf,
  checkAddressForNetwork,
  cleanBeneficiaryName,
  defaultBeneficiaryName,
  foldName,
  loadNameTable,
  lookalikeName,
  familiesFor,
  findLookalike,
  isNameQuery,
  linkAmountFor,
  linkRefusalKey,
  linkRefusalVars,
  parseLinkInteger,
  parsePaymentLink,
  readRecipientField,
  splitAddressDiff,
  type PaymentLink,
  type RecipientCandidate,
} from '.';

const ETH = '0x52908400098527886E0F7030069857D2E4169EE7';
const ETH2 = '0x8617E340B3D01FA5F11F306F4090FD50E238070D';
const BTC = '1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2';
const BECH = 'bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq';
const TRON = 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH';
const USDT_ERC = '0xdAC17F958D2ee523a2206206994597C13D831ec7';
const USDC_ERC = '0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48';
const USDT_TRC = 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t';
const SOL = '9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM';
const LTC = 'LVg2kJoFNg45Nbpy53h7Fe1wKyeXVRhMH9';
const LTC_BECH = 'ltc1qg82tnn2k0zkmhaupfmkt2vdtyxzhn3wvn3lzr8';

function text(key: string, vars?: Record<string, string>): string {
  const raw = key.split('.').reduce<unknown>((o, k) => (o as Record<string, unknown>)?.[k], en);
  expect(typeof raw, key).toBe('string');
  return (raw as string).replace(/\{\{(\w+)\}\}/g, (_m, name: string) => vars?.[name] ?? `{{${name}}}`);
}

describe('addresses and families', () => {
  it.each([
    [BTC, 'bitcoin'],
    ['3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy', 'bitcoin'],
    [BECH, 'bitcoin'],
    [BECH.toUpperCase(), 'bitcoin'],
    ['bC1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq', null],
    [`  ${ETH}  `, 'ethereum'],
    [ETH.toLowerCase(), 'ethereum'],
    ['0X52908400098527886E0F7030069857D2E4169EE7', null],
    [TRON, 'tron'],
    ['TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZY0', null],
    ['TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYO', null],
    [SOL, 'solana'],
    [`${SOL.slice(0, -1)}0`, null],
    // Base58 of Solana's length but not a 32-byte key.
    ['3yZe7d1ZVT4vULd8a8HbQqfi5wCEgBkpNYu2VrKkN', null],
    [LTC, 'litecoin'],
    ['MQMcJhpWHYVeQArcZR3sBgyPZxxRtnH441', 'litecoin'],
    [LTC_BECH, 'litecoin'],
    [LTC_BECH.toUpperCase(), 'litecoin'],
    ['', null],
  ])('%s is %s', (address, family) => {
    expect(addressFamilyOf(address)).toBe(family);
  });

  it.each([
    ['usdt.trc20', 'TRC20', ['tron']],
    ['usdt', 'Ethereum', ['ethereum']],
    ['usdt.erc20', null, ['ethereum']],
    ['BTC', undefined, ['bitcoin']],
    ['trx', 'mainnet', ['tron']],
    ['btc', 'mainnet', ['bitcoin']],
    // Networks that run the Ethereum address format, under their usual names.
    ['usdt.bep20', 'BEP20', ['ethereum']],
    ['usdt', 'BSC', ['ethereum']],
    ['usdt.polygon', 'Polygon', ['ethereum']],
    ['usdc', 'Arbitrum', ['ethereum']],
    ['usdc', 'Optimism', ['ethereum']],
    ['usdc.base', 'Base', ['ethereum']],
    ['usdt', 'AVAXC', ['ethereum']],
    ['usdc', 'Avalanche C-Chain', ['ethereum']],
    ['usdc', 'OP Mainnet', ['ethereum']],
    ['usdc', 'Basecoin', []],
    // Unknown: never the parent coin's families, and never decided by the placeholder network.
    ['usdt', '', []],
    ['usdt', 'mainnet', []],
    ['usdt.sol', 'SOL', ['solana']],
    ['usdc.sol', null, ['solana']],
    ['usdc', 'Solana', ['solana']],
    ['sol', 'mainnet', ['solana']],
    ['ltc', 'LTC', ['litecoin']],
    ['usdc', 'Solar', []],
    ['usdc.xyz', null, []],
    ['doge', 'Dogecoin', []],
  ])('families of %s on %s', (id, network, families) => {
    expect(familiesFor(id, network)).toEqual(families);
  });

  it('checks an address against the coin and network', () => {
    expect(checkAddressForNetwork(` ${ETH}\t`, 'usdt.erc20', 'ERC20')).toEqual({ ok: true, family: 'ethereum' });
    expect(checkAddressForNetwork(TRON, 'usdt.bep20', 'BEP20')).toEqual({ ok: false, expected: ['ethereum'] });
    expect(checkAddressForNetwork(ETH, 'usdt.bep20', 'BEP20')).toEqual({ ok: true, family: 'ethereum' });
    // Where the family is not known an address is at most plausible, never checked.
    expect(checkAddressForNetwork(TRON, 'usdt', 'mainnet')).toEqual({ ok: true, unchecked: true });
    expect(checkAddressForNetwork(ETH, 'usdt', 'mainnet')).toEqual({ ok: true, unchecked: true });
    expect(checkAddressForNetwork('DH5yaieqoZN36fDVciNyRueRGvGLR3mr7L', 'doge', '')).toEqual({ ok: true, unchecked: true });
    expect(checkAddressForNetwork('short', 'doge', '')).toEqual({ ok: false, expected: [] });
  });

  it('checks Solana and Litecoin networks against their own formats', () => {
    expect(checkAddressForNetwork(SOL, 'usdc.sol', 'SOL')).toEqual({ ok: true, family: 'solana' });
    // Addresses of other chains are never "can't be checked" on these networks.
    for (const other of [ETH, TRON, BTC, LTC]) expect(checkAddressForNetwork(other, 'usdc.sol', 'SOL'), other).toMatchObject({ ok: false });
    expect(checkAddressForNetwork(LTC_BECH, 'ltc', 'LTC')).toEqual({ ok: true, family: 'litecoin' });
    for (const other of [BTC, BECH, SOL]) expect(checkAddressForNetwork(other, 'ltc', 'LTC'), other).toMatchObject({ ok: false });
  });
});

type Expect = Partial<PaymentLink> & { text?: string };

// Links and pasted addresses, with the refusal texts a user would read.
const LINKS: [string, string, Expect][] = [
  ['plain address', ETH, { scheme: 'plain', address: ETH }],
  ['solana link', `solana:${SOL}?amount=1`, { scheme: 'other', schemeName: 'solana', address: SOL, amountDropped: true }],
  ['solana link to an ethereum address', `solana:${ETH}`, { refusal: 'otherChain', text: 'This link is for the Solana network; it can\'t be sent.' }],
  ['invisible characters', `\u200B ${ETH.slice(0, 10)}\u00AD${ETH.slice(10)}\uFEFF `, { scheme: 'plain', address: ETH }],
  ['upper-case bech32 link', `bitcoin:${BECH.toUpperCase()}`, { scheme: 'bitcoin', address: BECH, asset: 'btc' }],
  [
    'bitcoin amount and label',
    `bitcoin://${BTC}?amount=0010.00100000&label=Ali%0A%20%20Shop`,
    { scheme: 'bitcoin', address: BTC, asset: 'btc', amount: '10.001', label: 'Ali Shop' },
  ],
  ['bitcoin 9 fraction digits', `bitcoin:${BTC}?amount=0.123456789`, { address: BTC, amountDropped: true, amount: undefined }],
  ['bitcoin zero amount', `bitcoin:${BTC}?amount=0.000`, { address: BTC, amount: undefined, amountDropped: undefined }],
  ['bitcoin two amounts', `bitcoin:${BTC}?amount=1&amount=2`, { address: BTC, amountDropped: true }],
  ['bitcoin req- parameter', `BITCOIN:${BTC}?req-pop=x`, { refusal: 'unsupported', address: '', text: text('withdraw.link.unsupported') }],
  ['bitcoin without address', 'bitcoin:?amount=1', { refusal: 'unreadable', text: text('withdraw.link.unreadable') }],
  [
    'erc-20 transfer',
    `ethereum:${USDT_ERC}@1/transfer?address=${ETH}&uint256=1500000`,
    { scheme: 'ethereum', address: ETH, asset: 'usdt', amount: '1.5', tokenRecipient: true },
  ],
  ['erc-20 transfer to a bad address', `ethereum:${USDT_ERC}/transfer?address=0x12`, { refusal: 'unreadable' }],
  ['erc-20 transfer of an unknown token', `ethereum:${ETH2}/transfer?address=${ETH}`, { refusal: 'unknownToken', text: text('withdraw.link.unknownToken') }],
  ['erc-20 transfer with amount', `ethereum:${USDT_ERC}/transfer?address=${ETH}&amount=3`, { address: ETH, asset: 'usdt', amountDropped: true }],
  ['other chain id', `ethereum:${ETH}@56?value=1`, { refusal: 'otherChain', chainId: 56, text: 'This link is for another chain (chain ID 56); it can\'t be sent.' }],
  ['chain id 1', `ethereum:pay-${ETH}@1?value=1e15`, { address: ETH, asset: 'eth', amount: '0.001' }],
  ['bad chain id', `ethereum:${ETH}@x1`, { refusal: 'unreadable' }],
  ['fraction of a wei', `ethereum:${ETH}?value=1.5`, { address: ETH, amountDropped: true, asset: undefined }],
  ['amount instead of value', `ethereum:${ETH}?amount=2`, { address: ETH, amountDropped: true, amount: undefined }],
  ['value above 2^256', `ethereum:${ETH}?value=1e78`, { address: ETH, amountDropped: true }],
  ['undecodable value', `ethereum:${ETH}?value=%E0%A4%A`, { address: ETH, amountDropped: true }],
  ['zero value names no asset', `ethereum:${ETH}?value=0`, { address: ETH, asset: undefined, amount: undefined, amountDropped: undefined }],
  ['token named by contract', `ethereum:${ETH}?contractAddress=${USDC_ERC}&value=5`, { address: ETH, asset: 'usdc', amountDropped: true }],
  ['two contract parameters', `ethereum:${ETH}?contract=${USDC_ERC}&token=${USDC_ERC}`, { refusal: 'unreadable' }],
  ['unknown contract', `ethereum:${ETH}?token=${ETH2}`, { refusal: 'unknownToken' }],
  ['token amount without contract', `ethereum:${ETH}?uint256=5`, { refusal: 'unknownToken' }],
  ['plain transfer to a token contract', `ethereum:${USDT_ERC}?uint256=5`, { refusal: 'tokenContract' }],
  ['ens name', 'ethereum:vitalik.eth', { refusal: 'unsupported' }],
  ['short hex target', 'ethereum:0x1234', { refusal: 'unreadable' }],
  ['other function', `ethereum:${USDT_ERC}/approve?address=${ETH}`, { refusal: 'unsupported' }],
  ['tron link', `tron:${TRON}?amount=5`, { scheme: 'tron', address: TRON, amountDropped: true, asset: undefined }],
  ['trx link with token', `trx:${TRON}?contract=${USDT_TRC}`, { scheme: 'tron', address: TRON, asset: 'usdt' }],
  ['trc-20 contract in another case', `tron:${TRON}?contract=${USDT_TRC.toLowerCase()}`, { refusal: 'unknownToken' }],
  ['tron link with an ethereum address', `tron:${ETH}`, { refusal: 'otherChain', schemeName: 'tron', text: "This link is for the Tron network; it can't be sent." }],
  ['tron link with nonsense', 'tron:hello', { refusal: 'unreadable' }],
  [
    'foreign scheme, known chain',
    `smartchain:${ETH}`,
    { scheme: 'other', refusal: 'otherChain', schemeName: 'smartchain', text: "This link is for the BNB Smart Chain network; it can't be sent." },
  ],
  ['foreign scheme, own address', 'litecoin:ltc1qg82tpsgmsl7zu2a8a6a2r7gh3hzhk4gxx4w9yq?amount=1', { scheme: 'other', schemeName: 'litecoin', address: 'ltc1qg82tpsgmsl7zu2a8a6a2r7gh3hzhk4gxx4w9yq', amountDropped: true }],
  ['foreign scheme, unreadable', 'mailto:someone@example.com', { scheme: 'other', refusal: 'unreadable', schemeName: 'mailto' }],
  ['pasted erc-20 contract', USDT_ERC.toUpperCase().replace('0X', '0x'), { scheme: 'plain', refusal: 'tokenContract', address: '', text: text('withdraw.link.tokenContract') }],
  ['pasted trc-20 contract', ` ${USDT_TRC} `, { scheme: 'plain', refusal: 'tokenContract' }],
  ['token contract in a bitcoin link', `bitcoin:${USDC_ERC}`, { scheme: 'bitcoin', refusal: 'tokenContract' }],
  ['token contract as recipient of a transfer', `ethereum:${USDT_ERC}/transfer?address=${USDT_ERC}`, { refusal: 'tokenContract' }],
];

describe('parsePaymentLink', () => {
  it.each(LINKS)('%s', (_name, input, want) => {
    const { text: refusalText, ...fields } = want;
    const link = parsePaymentLink(input);
    expect(link).toMatchObject(Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined)));
    for (const [key, value] of Object.entries(fields)) if (value === undefined) expect(link).not.toHaveProperty(key);
    if (refusalText) expect(text(linkRefusalKey(link), linkRefusalVars(link))).toBe(refusalText);
  });

  it('names long and unknown schemes within the text length', () => {
    const link = parsePaymentLink(`averyveryverylongschemename:${ETH}`);
    expect(linkRefusalVars(link)).toEqual({ name: 'Averyveryverylongscheme…' });
    expect(linkRefusalVars({ scheme: 'ethereum', address: '', refusal: 'otherChain' })).toEqual({ id: '—' });
  });
});

describe('parseLinkInteger', () => {
  it.each([
    ['1500000', 1500000n],
    ['+1e3', 1000n],
    ['1.5e1', 15n],
    ['.5e1', 5n],
    ['1.0', 1n],
    ['0e999', 0n],
    [`${'0'.repeat(120)}42`, 42n],
    [`1${'0'.repeat(100)}e-30`, null],
    [((1n << 256n) - 1n).toString(), (1n << 256n) - 1n],
    [(1n << 256n).toString(), null],
    ['1e78', null],
    ['1.5', null],
    ['5.', null],
    ['e5', null],
    ['1e-3', null],
    ['1e1000', null],
    ['-1', null],
    ['0x10', null],
  ])('%s', (input, value) => {
    expect(parseLinkInteger(input)).toBe(value);
  });
});

describe('readRecipientField and linkAmountFor', () => {
  it('trims typed text and keeps what an accepted link carried', () => {
    expect(readRecipientField(`  ${ETH} `, 'typed')).toMatchObject({ text: ETH, meta: null });
    const field = readRecipientField(` bitcoin:${BTC}?amount=0.5&label=Shop `, 'paste');
    expect(field.text).toBe(BTC);
    expect(field.meta).toEqual({ asset: 'btc', amount: '0.5', label: 'Shop', link: `bitcoin:${BTC}?amount=0.5&label=Shop` });
    expect(readRecipientField(`tron:${ETH}`, 'paste')).toMatchObject({ text: `tron:${ETH}`, meta: null });
  });

  it.each([
    [{ link: 'x', asset: 'btc', amount: '0.123456789' }, 'btc', 8, { amount: '0.12345678', dropped: false }],
    [{ link: 'x', asset: 'usdt', amount: '1.999999' }, 'usdt.trc20', 2, { amount: '1.99', dropped: false }],
    [{ link: 'x', asset: 'usdt', amount: '0.001' }, 'usdt', 2, { dropped: true }],
    [{ link: 'x', asset: 'eth', amount: '1' }, 'usdt.erc20', 6, { dropped: true }],
    [{ link: 'x', asset: 'usdc', amount: '1' }, 'usdt.erc20', 6, { dropped: false }],
    [{ link: 'x' }, 'btc', 8, { dropped: false }],
    [null, 'btc', 8, { dropped: false }],
  ])('%j on %s', (meta, effId, precision, want) => {
    expect(linkAmountFor(meta, effId, precision)).toEqual(want);
  });
});

describe('findLookalike', () => {
  const typed = '0xAbCd000000000000000000000000000000001234';
  const twin = (mid: string) => `0xabcd${mid.padEnd(32, mid)}1234`;
  const own: RecipientCandidate = { address: twin('1'), name: null, kind: 'own' };
  const saved: RecipientCandidate = { address: twin('2'), name: 'Ali', kind: 'saved' };
  const oldRecent: RecipientCandidate = { address: twin('3'), name: null, kind: 'recent', lastAt: 100 };
  const newRecent: RecipientCandidate = { address: twin('4'), name: null, kind: 'recent', lastAt: 200 };

  it('ranks own over saved over recent, and the latest recent', () => {
    expect(findLookalike(typed, [oldRecent, saved, own])).toEqual({ address: own.address, name: null, kind: 'own' });
    expect(findLookalike(typed, [newRecent, saved])?.kind).toBe('saved');
    expect(findLookalike(typed, [oldRecent, newRecent])?.address).toBe(newRecent.address);
    expect(findLookalike(typed, [newRecent, oldRecent])?.address).toBe(newRecent.address);
  });

  it('ignores the same address, other lengths, other ends and short keys', () => {
    expect(findLookalike(typed, [{ address: typed.toLowerCase(), name: null, kind: 'own' }])).toBeNull();
    expect(findLookalike(typed, [{ address: `${twin('5')}0`, name: null, kind: 'own' }])).toBeNull();
    expect(findLookalike(typed, [{ address: twin('6').replace(/1234$/, '1235'), name: null, kind: 'own' }])).toBeNull();
    expect(findLookalike('0xabcd1234', [{ address: '0xabcd5234', name: null, kind: 'own' }])).toBeNull();
    expect(findLookalike('abcd51234', [{ address: 'abcd61234', name: null, kind: 'own' }])?.kind).toBe('own');
  });

  it('splits the typed address into groups and marks what differs', () => {
    expect(splitAddressDiff(' abcdefgh1 ', 'abcXefgh')).toEqual([
      { text: 'abc', diff: false },
      { text: 'd', diff: true },
      { text: '\u2009efgh\u2009', diff: false },
      { text: '1', diff: true },
    ]);
    expect(splitAddressDiff('0xAB', '0xab', 0)).toEqual([{ text: '0\u2009x\u2009A\u2009B', diff: false }]);
  });
});

describe('names', () => {
  it.each([
    ['  Ali\n\tShop  ', 'Ali Shop'],
    ['Ali 😀 Shop', 'Ali Shop'],
    ['Wallet\uFE0F\u200B\u2028two', 'Wallet two'],
    ['Cafe\u0301', 'Café'],
    ['lone \uD800 surrogate', 'lone surrogate'],
    ['a'.repeat(70), 'a'.repeat(60)],
    [`${'b'.repeat(59)} c`, 'b'.repeat(59)],
    ['\u0000\u0085', ''],
  ])('cleans %j', (input, want) => {
    expect(cleanBeneficiaryName(input)).toBe(want);
  });

  it.each([
    [[], 'BTC wallet'],
    [['BTC wallet'], 'BTC wallet 2'],
    [['BTC wallet', 'BTC wallet 2'], 'BTC wallet 3'],
    [['btc wallet'], 'BTC wallet 2'],
    [['BTC wallet', ' btc wallet 2 '], 'BTC wallet 3'],
    [['BTC wallet 3', 'BTC wallet 2'], 'BTC wallet 4'],
  ])('default name next to %j', (names, want) => {
    expect(defaultBeneficiaryName('Bitcoin', names.map((name) => ({ name })), ' BTC wallet ')).toBe(want);
  });

  it('falls back to the coin name as base', () => {
    expect(defaultBeneficiaryName('Tether', [{ name: 'Tether Wallet' }], '')).toBe('Tether Wallet 2');
  });

  it.each([
    ['ali', true],
    [' Al ', true],
    ['a', false],
    ['a'.repeat(20), false],
    ['bitcoin:x', false],
    [BTC, false],
  ])('%j is a name query: %s', (input, want) => {
    expect(isNameQuery(input)).toBe(want);
  });
});

describe('names that read the same', () => {
  beforeAll(loadNameTable);
  const book = [{ name: 'Exchange account' }, { name: 'Ayşe' }, { name: 'USDT wallet' }];
  it.each<[string, string | null]>([
    ['Exch\u0430nge account', 'Exchange account'],
    ['EXCHANGE  ACCOUNT ', 'Exchange account'],
    ['\uFF25xchange account', 'Exchange account'],
    ['\u0395xchange acc\u043Eunt', 'Exchange account'],
    ['Exchange\u200B account', 'Exchange account'],
    ['Exchange account 2', null],
    ['Ayse', null],
    ['Ay\u015Fe', 'Ayşe'],
    ['', null],
  ])('%j', (typed, stored) => {
    expect(lookalikeName(typed, book)).toBe(stored);
  });

  it('never offers a look-alike of a stored name as a default name', () => {
    expect(defaultBeneficiaryName('USDT', [{ name: 'USDT w\u0430llet' }], 'USDT wallet')).toBe('USDT wallet 2');
    expect(foldName('USDT w\u0430llet')).toBe(foldName('usdt wallet'));
  });
});
