// @vitest-environment jsdom
import { act } from 'react';
import { Provider } from 'react-redux';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../../shared/i18n';
import { createAppStore } from '../../../app/store';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../../test/fakeIpc';
import { cleanup, click, paste, render } from '../../../test/render';
import type { Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { BeneficiaryActivationDialog } from './BeneficiaryActivationDialog';
import { NewBeneficiaryDialog } from './NewBeneficiaryDialog';
import { initialWalletState } from '../../../data/wallet/walletSlice';

type Req = { method: string; path: string; body?: { form: [string, string][] } };
let ipc: FakeIpc;
let answer: (req: Req) => unknown;
const sent = () => ipc.calls.filter(([c]) => c === 'api_call').map(([, a]) => a.req as Req);

beforeEach(() => {
  answer = () => ({ status: 200, data: [] });
  ipc = createFakeIpc({ api_call: (args) => answer(args.req as Req) });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});
afterEach(cleanup);

const pending: Beneficiary = { id: 7, currency: 'usdt.trc20', name: 'Shop', state: 'pending', data: { address: 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH' } };

const settle = () => act(() => flush());

function typeInto(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('BeneficiaryActivationDialog', () => {
  it('sends one resend request for two quick clicks and locks the button', async () => {
    const store = createAppStore();
    const { container } = render(
      <Provider store={store}>
        <BeneficiaryActivationDialog beneficiary={pending} onClose={() => {}} />
      </Provider>,
    );
    const resend = container.querySelector<HTMLButtonElement>('[data-e2e="ab-activate-resend"]')!;
    click(resend);
    click(resend);
    await settle();
    click(resend);
    await settle();
    expect(sent().filter((r) => r.path.endsWith('/resend_pin'))).toHaveLength(1);
    expect(resend.disabled).toBe(true);
  });

  it('empties a refused PIN and keeps the dialog; closes after the right one', async () => {
    const store = createAppStore();
    const onClose = vi.fn();
    answer = (req) => {
      if (req.method !== 'PATCH') return { status: 200, data: [] };
      if (req.body?.form[0]?.[1] === '123456') return { status: 200, data: { ...pending, state: 'active' } };
      throw { kind: 'http', status: 422, codes: ['account.beneficiary.invalid_pin'] };
    };
    const { container } = render(
      <Provider store={store}>
        <BeneficiaryActivationDialog beneficiary={pending} onClose={onClose} />
      </Provider>,
    );
    const firstBox = () => container.querySelector<HTMLInputElement>('[data-e2e="ab-activate-pin"] input')!;
    paste(firstBox(), '000000');
    await settle();
    expect(firstBox().value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
    paste(firstBox(), '123456');
    await settle();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(sent().filter((r) => r.method === 'PATCH').map((r) => r.body?.form)).toEqual([[['pin', '000000']], [['pin', '123456']]]);
  });
});

describe('NewBeneficiaryDialog', () => {
  const currencies = [
    {
      id: 'usdt',
      name: 'Tether USD',
      price: '1',
      type: 'coin',
      precision: 6,
      position: 1,
      icon_url: '',
      networks: [
        { name: 'TRC20', network_currency: { id: 'usdt.trc20' } },
        { name: 'ERC20', long_name: 'Ethereum', network_currency: { id: 'usdt.erc20' } },
      ],
    },
  ];

  function setup(wallets: unknown[] = []) {
    const store = createAppStore({ currency: { currencies, loading: false, error: null }, wallet: { ...initialWalletState, wallets } } as never);
    const onSaved = vi.fn();
    const rendered = render(
      <Provider store={store}>
        <NewBeneficiaryDialog open onClose={() => {}} onSaved={onSaved} />
      </Provider>,
    );
    const q = <T extends Element>(css: string) => rendered.container.querySelector<T>(css)!;
    return { ...rendered, onSaved, q };
  }

  it('saves the trimmed address with the default name and a description cut to 120', async () => {
    answer = (req) => (req.method === 'POST' ? { status: 201, data: { ...pending, id: 9 } } : { status: 200, data: [] });
    const { q, onSaved } = setup();
    expect(q<HTMLInputElement>('[data-e2e="ab-new-name"]').value).toBe('Tether USD wallet');
    typeInto(q('[data-e2e="ab-new-address"]'), '  TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH \n');
    typeInto(q('[data-e2e="ab-new-description"]'), `  ${'d'.repeat(150)}`);
    await settle();
    click(q('[data-e2e="ab-new-save"]'));
    await settle();
    expect(onSaved).toHaveBeenCalledWith(expect.objectContaining({ id: 9 }));
    expect(sent().find((r) => r.method === 'POST')!.body!.form).toEqual([
      ['currency', 'usdt.trc20'],
      ['name', 'Tether USD wallet'],
      ['description', 'd'.repeat(120)],
      ['data', '{"address":"TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH"}'],
    ]);
  });

  // A saved, own or recent address, and one with its ends and length that differs in the middle.
  const KNOWN = 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH';
  const LOOKALIKE = `TLyq${'a'.repeat(26)}JZYH`;
  const withdrawal = { id: 1, type: 'withdraw', currency: 'usdt.trc20', amount: '5', fee: '1', state: 'succeed', created_at: '2026-12-01T10:00:00Z', rid: KNOWN };
  const ownWallet = { currency: 'usdt', balance: '0', locked: '0', networks: [{ name: 'TRC20', network_currency: { id: 'usdt.trc20', deposit_address: { address: KNOWN } } }] };

  it.each([
    ['a saved entry', { book: [{ ...pending, name: 'Shop', state: 'active', data: { address: KNOWN } }] }, 'Looks very similar to your saved “Shop” but is not the same. Compare the full address.'],
    ['an own deposit address', { wallets: [ownWallet] }, 'Looks very similar to your Vorlo receive address but is not the same. Compare the full address.'],
    ['a recent recipient', { sent: [withdrawal] }, 'Looks very similar to an address you sent to before but is not the same. Compare the full address.'],
  ])('warns of a look-alike of %s and saves it only once the user continues past it', async (_name, known, warning) => {
    answer = (req) => {
      if (req.method === 'POST') return { status: 201, data: { ...pending, id: 9 } };
      if (req.path.startsWith('/peatio/account/transactions')) return { status: 200, data: 'sent' in known ? known.sent : [] };
      return { status: 200, data: 'book' in known ? known.book : [] };
    };
    const { q, onSaved } = setup('wallets' in known ? known.wallets : []);
    typeInto(q('[data-e2e="ab-new-address"]'), LOOKALIKE);
    await settle();
    expect(q('[data-e2e="ab-new-warning"]').textContent).toContain(warning);
    // Both addresses in the same groups, one over the other, what differs marked on both.
    const rows = ['typed', 'known'].map((side) => q(`[data-e2e="address-diff-${side}"]`));
    const groups = (row: Element) => row.textContent!.split('\u2009');
    expect(groups(rows[0]).join('')).toBe(LOOKALIKE);
    expect(groups(rows[1]).join('')).toBe(KNOWN);
    expect(groups(rows[1]).map((g) => g.length)).toEqual(groups(rows[0]).map((g) => g.length));
    const marked = (row: Element) => [...row.querySelectorAll('.ui-diff__hl')].map((el) => el.textContent).join('');
    expect(marked(rows[0])).toBe('a'.repeat(26));
    expect(marked(rows[1])).toBe(KNOWN.slice(4, -4));
    const save = () => q<HTMLButtonElement>('[data-e2e="ab-new-save"]');
    expect(save().disabled).toBe(true);
    click(q('[data-e2e="ab-new-ack"]'));
    expect(save().disabled).toBe(false);
    click(save());
    await settle();
    expect(onSaved).toHaveBeenCalled();
    expect(sent().find((r) => r.method === 'POST')!.body!.form).toContainEqual(['data', `{"address":"${LOOKALIKE}"}`]);
  });

  it.each([
    ['a token contract', 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t', 'This is a token contract, not a wallet; funds sent here are lost.'],
    ['a token contract in a foreign link', 'tron:TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t', 'This is a token contract, not a wallet; funds sent here are lost.'],
    ['an address of another network', '0x52908400098527886E0F7030069857D2E4169EE7', 'This is a Ethereum (ERC-20) address — selected network is TRC-20'],
    ['a link for another coin', 'bitcoin:1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2', 'This link is for BTC; you are sending USDT.'],
  ])('refuses %s', (_name, address, error) => {
    const { q, container } = setup();
    typeInto(q('[data-e2e="ab-new-address"]'), address);
    expect(container.querySelector('[role="alert"]')?.textContent).toBe(error);
    expect(q<HTMLButtonElement>('[data-e2e="ab-new-save"]').disabled).toBe(true);
  });
});
