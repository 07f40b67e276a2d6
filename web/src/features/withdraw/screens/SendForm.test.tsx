// @vitest-environment jsdom
// The send form in the app shell, the core faked at its command interface: payment links pasted
// in turn and the amount they bring, and the available balance of a network currency following
// the balance stream.
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppStore } from '../../../app/store';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../../test/fakeIpc';
import { renderRoute } from '../../../test/layout';
import { settleRouter } from '../../../test/renderApp';
import { cleanup, click, waitUntil } from '../../../test/render';
import { initialAuthState } from '../../../data/auth/authSlice';
import { submitWithdraw } from '../withdrawSlice';

vi.stubGlobal('scrollTo', () => undefined);
vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('../../../app/router');

const BTC_TO = 'bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq';
const link = (amount: string) => `bitcoin:${BTC_TO}?amount=${amount}`;

const network = (name: string, longName: string, id: string | null, fee: string, min: string) => ({
  name,
  long_name: longName,
  ...(id
    ? {
        network_currency: {
          id,
          name: null,
          icon_url: null,
          precision: 6,
          withdraw_fee: fee,
          min_withdraw_amount: min,
          withdrawal_enabled: true,
          parent_id: 'usdt',
          price: '1.0',
        },
      }
    : {}),
});
const coin = (id: string, name: string, price: string, precision: number, fee: string, min: string, networks: unknown[]) => ({
  id,
  name,
  type: 'coin',
  price,
  precision,
  position: 1,
  icon_url: null,
  networks,
  withdraw_fee: fee,
  min_withdraw_amount: min,
  deposit_enabled: true,
  withdrawal_enabled: true,
});
const CURRENCIES = [
  coin('btc', 'Bitcoin', '97250.12', 8, '0.0002', '0.0005', [network('BTC', 'Bitcoin', null, '', '')]),
  coin('usdt', 'Tether USD', '1.0', 6, '0.0', '0.0', [network('TRC20', 'Tron', 'usdt.trc20', '1.0', '5.0')]),
];

let balances: { currency: string; balance: string; locked: string }[];
let clipboard: string | null;
let ipc: FakeIpc;

const answer = (data: unknown) => ({ status: 200, headers: {}, data });

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});

beforeEach(() => {
  balances = [
    { currency: 'btc', balance: '0.5', locked: '0.0' },
    { currency: 'usdt.trc20', balance: '1250.5', locked: '0.0' },
  ];
  clipboard = null;
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as { path: string; method?: string };
      if (req.path.includes('/public/currencies')) return answer(structuredClone(CURRENCIES));
      if (req.method === 'POST' && req.path === '/peatio/account/withdraws') {
        // The backend moves the gross to locked; no stream message follows here.
        balances = balances.map((b) => (b.currency === 'usdt.trc20' ? { ...b, balance: '250.5', locked: '1000.0' } : b));
        return { status: 201, headers: {}, data: { id: 9, currency: 'usdt.trc20', amount: '999.0', fee: '1.0', state: 'submitted' } };
      }
      if (req.path.includes('/account/balances')) return answer(structuredClone(balances));
      return answer([]);
    },
    clipboard_read: () => clipboard,
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => cleanup());

async function openForm(id: string) {
  const store = createAppStore({
    auth: { ...initialAuthState, isAuthenticated: true, user: { uid: 'U1', email: 'a@b.c', otp: true, level: 2 } } as never,
  });
  const router = buildRouter(store, createMemoryHistory({ initialEntries: [`/send/${id}`] }));
  const view = await renderRoute(router, store, '[data-e2e="send-amount"]');
  await settleRouter(router);
  const q = <T extends Element = HTMLElement>(tag: string) => view.container.querySelector<T>(`[data-e2e="${tag}"]`);
  return { store, view, q };
}

function typeInto(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('payment links pasted into the send form', () => {
  it('replace an amount an earlier link brought, with its note, and keep an amount the user entered', async () => {
    const { q } = await openForm('btc');
    const amount = () => q<HTMLInputElement>('send-amount')!.value;
    const paste = async (text: string) => {
      clipboard = text;
      click(q('send-paste')!);
      await waitUntil(() => q<HTMLInputElement>('send-address')!.value === BTC_TO);
    };

    await paste(link('0.002'));
    expect(await waitUntil(() => amount() === '0.002')).toBe(true);
    expect(q('send-link-amount')?.textContent).toContain('the recipient gets exactly 0.002\u00a0BTC');

    // The second link's amount replaces the first one's, and the summary follows.
    await paste(link('0.001'));
    expect(await waitUntil(() => amount() === '0.001')).toBe(true);
    expect(q('send-link-amount')?.textContent).toContain('the recipient gets exactly 0.001\u00a0BTC');
    expect(q('send-net')?.textContent).toBe('0.001\u00a0BTC');
    expect(q('send-link-other')).toBeNull();

    // An amount the user typed stays; the form tells that the link asks for another one.
    typeInto(q<HTMLInputElement>('send-amount')!, '0.003');
    await paste(link('0.004'));
    expect(await waitUntil(() => q('send-link-other') !== null)).toBe(true);
    expect(amount()).toBe('0.003');
    expect(q('send-link-amount')).toBeNull();
    expect(q('send-link-other')!.textContent).toBe('The link asks for 0.004\u00a0BTC for the recipient; the amount you entered is kept.');
  }, 60_000);
});

describe('the available balance of a network currency', () => {
  it('follows the balance stream', async () => {
    const { q } = await openForm('usdt.trc20');
    const available = () => q('send-available')?.textContent ?? '';
    expect(await waitUntil(() => available().includes('1,250.5\u00a0USDT'))).toBe(true);
    act(() => ipc.emit('ws:balances', [{ currency: 'usdt.trc20', balance: '250.5', locked: '1000.0' }]));
    expect(await waitUntil(() => available().includes('250.5\u00a0USDT') && !available().includes('1,250.5'))).toBe(true);
  }, 60_000);

  it('is read again after a send', async () => {
    const { store, q } = await openForm('usdt.trc20');
    const available = () => q('send-available')?.textContent ?? '';
    expect(await waitUntil(() => available().includes('1,250.5\u00a0USDT'))).toBe(true);
    const reads = () => ipc.calls.filter(([cmd, args]) => cmd === 'api_call' && (args.req as { path: string }).path === '/peatio/account/balances').length;
    const before = reads();
    await act(async () => {
      await store.dispatch(submitWithdraw({ withdrawData: { otp: '123456', beneficiary_id: 3, currency: 'usdt.trc20', amount: '1000' } }));
    });
    expect(await waitUntil(() => available().includes('250.5\u00a0USDT') && !available().includes('1,250.5'))).toBe(true);
    expect(reads()).toBe(before + 1);
  }, 60_000);
});
