// @vitest-environment jsdom
// The send screen in the app over the real store and submitter, the core faked at its edge: an
// earlier send whose answer never came, as the review and the result tell it.
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppStore, type AppStore } from '../../../app/store';
import { i18n, registerDesktopTexts } from '../../../shared/i18n';
import { createDesktopBridge } from '../../../bridge/desktopBridge';
import { setBridge } from '../../../bridge/registry';
import { setStorageBackend } from '../../../shared/storage';
import { applySessionState } from '../../../data/auth/authSlice';
import { fetchCurrencies } from '../../../data/currency/currencySlice';
import { fetchWallets } from '../../../data/wallet/walletSlice';
import { fetchUserProfile } from '../../../data/profile/profileSlice';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../../test/fakeIpc';
import { renderRoute } from '../../../test/layout';
import { cleanup, click, settle, waitUntil } from '../../../test/render';
import { toast, type Toast } from '../../../shared/ui/toast';
import { UNRESOLVED_STORAGE_KEY } from '../unresolved';

vi.stubGlobal('scrollTo', () => undefined);
vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
const { buildRouter } = await import('../../../app/router');

type Req = { method: string; path: string; idempotencyKey?: string; body?: { form?: [string, string][] } };

const ADDR = 'TJRabPrwbZy45sbavfcjinPJC18kjpRTv8';
const saved = { id: 7, currency: 'usdt.trc20', name: 'Exchange account', state: 'active', data: { address: ADDR } };
const usdt = {
  id: 'usdt',
  name: 'Tether USD',
  type: 'coin',
  price: '1.0',
  precision: 6,
  position: 1,
  icon_url: null,
  withdraw_fee: '0.0',
  min_withdraw_amount: '0.0',
  withdrawal_enabled: true,
  networks: [
    {
      name: 'TRC20',
      long_name: 'Tron',
      blockchain_key: 'trc20-mainnet',
      network_currency: { id: 'usdt.trc20', parent_id: 'usdt', price: '1.0', precision: 6, withdraw_fee: '1.0', min_withdraw_amount: '5.0', withdrawal_enabled: true },
    },
  ],
};
const AT = Date.parse('2026-12-16T10:00:00Z');
// The earlier send of 30 whose answer never came, as storage holds it.
const earlier = {
  key: 'earlier-key',
  reuseKey: true,
  currency: 'usdt.trc20',
  address: ADDR,
  gross: '30',
  note: 'Invoice 17',
  beneficiary: saved,
  createdHere: false,
  newName: '',
  baseline: { keys: [], watermark: null },
  at: AT,
};
const bookedRow = (id: number, gross: number, note: string) => ({
  id,
  type: 'withdraw',
  currency: 'usdt.trc20',
  rid: ADDR,
  amount: String(gross - 1),
  fee: '1.0',
  state: 'submitted',
  note,
  created_at: new Date(AT + id * 1000).toISOString().replace('.000Z', 'Z'),
});

let ipc: FakeIpc;
let kv: Map<string, string>;
let booked: Record<string, unknown>[];
// The latest withdrawals as the backend answers them now: listed, refused, or held back until released.
let listing: 'up' | 'down' | { release: (up: boolean) => void; held: Promise<boolean> };
let shown: readonly Toast[] = [];
// The core's store can't be written (a full disk).
let refuseWrites = false;
// Whether the profile says two-factor is on.
let profileOtp = true;

const posts = () => ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/peatio/account/withdraws').map(([, a]) => a.req as Req);
const formOf = (req: Req) => Object.fromEntries(req.body?.form ?? []);

beforeAll(async () => {
  await registerDesktopTexts();
  await i18n.changeLanguage('en-EN');
});

beforeEach(() => {
  kv = new Map([[UNRESOLVED_STORAGE_KEY, JSON.stringify({ U1: [earlier] })]]);
  setStorageBackend({
    getItem: async (key) => kv.get(key) ?? null,
    setItem: async (key, value) => {
      if (refuseWrites) throw new Error('No space left on device');
      kv.set(key, value);
    },
    removeItem: async (key) => void kv.delete(key),
  });
  booked = [];
  listing = 'up';
  refuseWrites = false;
  profileOtp = true;
  toast.subscribe((list) => (shown = list));
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      const route = `${req.method} ${req.path}`;
      if (route === 'GET /peatio/public/currencies') return { status: 200, headers: {}, data: [usdt] };
      if (route === 'GET /peatio/account/balances') return { status: 200, headers: {}, data: [{ currency: 'usdt.trc20', balance: '500.0', locked: '0.0' }] };
      if (route === 'GET /barong/resource/users/me') return { status: 200, headers: {}, data: { uid: 'U1', email: 'u1@vorlo.test', level: 3, otp: profileOtp, state: 'active' } };
      if (route === 'GET /peatio/account/beneficiaries') return { status: 200, headers: {}, data: [saved] };
      if (route === 'GET /peatio/account/transactions') {
        const list = { status: 200, headers: {}, data: [...booked].reverse() };
        const down = { kind: 'http', status: 503, codes: [] };
        if (listing === 'down') throw down;
        if (listing === 'up') return list;
        return listing.held.then((up) => (up ? list : Promise.reject(down)));
      }
      if (route === 'POST /peatio/account/withdraws') {
        const form = Object.fromEntries(req.body?.form ?? []);
        const row = bookedRow(booked.length + 10, Number(form.amount), form.note ?? '');
        booked.push(row);
        return { status: 201, headers: {}, data: row };
      }
      return { status: 200, headers: {}, data: [] };
    },
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

afterEach(() => {
  cleanup();
  toast.clear();
  vi.useRealTimers();
});

function typeInto(input: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function openSend(ready = '[data-e2e="send-unresolved"]'): Promise<{ store: AppStore; q: (css: string) => HTMLElement | null; router: ReturnType<typeof buildRouter> }> {
  const store = createAppStore();
  store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'u1@vorlo.test', deviceRegistered: true, bioUnlock: false }));
  await store.dispatch(fetchCurrencies());
  await store.dispatch(fetchWallets());
  await store.dispatch(fetchUserProfile());
  const router = buildRouter(store, createMemoryHistory({ initialEntries: [`/send/usdt.trc20?address=${ADDR}`] }));
  const view = await renderRoute(router, store, ready);
  const q = (css: string) => view.container.querySelector<HTMLElement>(css) ?? document.body.querySelector<HTMLElement>(css);
  return { store, q, router };
}

async function review(q: (css: string) => HTMLElement | null, gross: string, note: string) {
  typeInto(q('[data-e2e="send-amount"]') as HTMLInputElement, gross);
  typeInto(q('[data-e2e="send-note"]') as HTMLInputElement, note);
  const button = () => q('[data-e2e="send-review"]') as HTMLButtonElement | null;
  expect(await waitUntil(() => !!button() && !button()!.disabled, 5_000)).toBe(true);
  click(button()!);
  expect(await waitUntil(() => !!q('[data-e2e="send-review-dialog"]'))).toBe(true);
}

async function enterCode(q: (css: string) => HTMLElement | null) {
  typeInto(q('[data-e2e="send-review-dialog"] input') as HTMLInputElement, '123456');
  expect(await waitUntil(() => !!q('[data-e2e="send-result"]'), 5_000)).toBe(true);
}

describe('the send screen with an earlier send whose answer never came', () => {
  it('the same send again: the review says it completes that send and shows its note, which is what goes out', async () => {
    const { q } = await openSend();
    await review(q, '30', 'Invoice 18');
    expect(q('[data-e2e="send-review-completes"]')?.textContent).toMatch(/finishing your send of 30\u00a0USDT/);
    expect(q('[data-e2e="send-review-note"]')?.textContent).toContain('Invoice 17');
    expect(q('[data-e2e="send-review-typed-note"]')?.textContent).toBe('The note you typed now (“Invoice 18”) isn\'t sent.');
    await enterCode(q);
    expect(posts()).toHaveLength(1);
    expect(posts()[0].idempotencyKey).toBe('earlier-key');
    expect(formOf(posts()[0]).note).toBe('Invoice 17');
  });

  it('another amount once the earlier one is listed: it goes out as reviewed, and the result names the earlier send', async () => {
    booked = [bookedRow(1, 30, 'Invoice 17')];
    const { q, router } = await openSend();
    await review(q, '40', '');
    expect(q('[data-e2e="send-review-completes"]')).toBeNull();
    await enterCode(q);
    expect(posts().map((p) => formOf(p).amount)).toEqual(['40']);
    expect(q('[data-e2e="send-result-gross"]')?.textContent).toContain('40\u00a0USDT');
    // The headline itself says two sends went out, amber, both amounts and the way to the history:
    // never a green "Sent" over it.
    expect(q('[data-e2e="send-result-title"]')?.textContent).toBe('Two sends went out');
    expect(q('.ui-result__disc--md')?.className).toContain('ui-tone--amber');
    expect(q('.ui-result__body')?.textContent).toMatch(/^The earlier 30\u00a0USDT to TJRabPrw…jpRTv8 \(.*\) and this 40\u00a0USDT both left your account\. Open History/);
    expect(q('[data-e2e="send-result-history"]')).not.toBeNull();
    expect(q('[data-e2e="send-earlier"]')).toBeNull();
    expect(router.state.location.search).not.toHaveProperty('earlier', '1');
  });

  it('the same send once it is listed: nothing new goes out, and the result says it is the earlier send', async () => {
    booked = [bookedRow(1, 30, 'Invoice 17')];
    const { q } = await openSend();
    await review(q, '30', '');
    await enterCode(q);
    expect(posts()).toHaveLength(0);
    // Its own headline and body, and the line about paying twice after them.
    expect(q('.ui-result__title')?.textContent).toBe('Already sent');
    expect(q('.ui-result__body')?.textContent).toMatch(/^Your earlier send of 30\u00a0USDT on .+ was accepted\. Nothing new was sent\.$/);
    expect(q('[data-e2e="send-result-earlier"]')?.textContent).toMatch(/only if you mean to pay twice/);
    expect(q('[data-e2e="send-result-gross"]')?.textContent).toContain('30\u00a0USDT');
  });
});

const sendToasts = () => shown.filter((item) => item.group === 'send').map((item) => item.title);

describe('what the send screen says about a send, and for how long', () => {
  it('an unknown outcome is told once, in the amber banner: no toast, and a check that fails again says when it was tried', async () => {
    vi.setSystemTime(Date.parse('2026-12-16T03:09:00'));
    const { q } = await openSend();
    const banner = () => q('[data-e2e="send-unresolved"]')!.textContent;
    expect(banner()).toMatch(/^Send not confirmed yet\. 30\u00a0USDT to TJRabPrw…jpRTv8 \(.+\) may or may not have gone through\. Don't send it again, here or from another app: we check it before any new send of this coin\.$/);
    // The earlier send can't be looked for: the press is seen to run, then says when it was tried.
    listing = 'down';
    click(q('[data-e2e="send-unresolved-check"]')!);
    expect((q('[data-e2e="send-unresolved-check"]') as HTMLButtonElement).disabled).toBe(true);
    await settle(200);
    expect((q('[data-e2e="send-unresolved-check"]') as HTMLButtonElement).disabled).toBe(true);
    expect(await waitUntil(() => !!q('[data-e2e="send-unresolved-tried"]'))).toBe(true);
    expect(q('[data-e2e="send-unresolved-tried"]')!.textContent).toMatch(/^Still can't check — tried at 03:09$/);
    expect(sendToasts()).toEqual([]);
    expect(q('[data-e2e="send-outcome"]')).toBeNull();

    // Then the check finds the send made: its result, with no toast over it.
    listing = 'up';
    booked = [bookedRow(1, 30, 'Invoice 17')];
    click(q('[data-e2e="send-unresolved-check"]')!);
    expect(await waitUntil(() => !!q('[data-e2e="send-result"]'), 5_000)).toBe(true);
    expect(shown).toEqual([]);
  });

  it('a send found on hold is told by its own banner, once: no note or toast beside it, also when the same send is tried again', async () => {
    const { q } = await openSend('[data-e2e="send-review"]');
    booked = [{ ...bookedRow(1, 30, 'Invoice 17'), state: 'errored' }];
    click(q('[data-e2e="send-unresolved-check"]')!);
    expect(await waitUntil(() => !!q('[data-e2e="send-unresolved-held"]'), 5_000)).toBe(true);
    expect(q('[data-e2e="send-unresolved"]')!.textContent).toMatch(/^Send on hold\. 30 USDT to TJRabPrw…jpRTv8 \(.+\) hasn't gone out yet and its funds aren't back in your balance/);
    expect(q('[data-e2e="send-outcome"]')).toBeNull();
    expect(sendToasts()).toEqual([]);
    // The same send again is held back, and nothing but the banner says so.
    await review(q, '30', '');
    typeInto(q('[data-e2e="send-review-dialog"] input') as HTMLInputElement, '123456');
    expect(await waitUntil(() => !q('[data-e2e="send-review-dialog"]'), 5_000)).toBe(true);
    expect(posts()).toHaveLength(0);
    expect(q('[data-e2e="send-unresolved-held"]')).not.toBeNull();
    expect(q('[data-e2e="send-outcome"]')).toBeNull();
    expect(sendToasts()).toEqual([]);
  });

  it('a send refused on this computer is a note on the screen until the next review, not a toast', async () => {
    kv.clear();
    const { q } = await openSend('[data-e2e="send-review"]');
    refuseWrites = true;
    await review(q, '40', '');
    typeInto(q('[data-e2e="send-review-dialog"] input') as HTMLInputElement, '123456');
    expect(await waitUntil(() => !!q('[data-e2e="send-outcome"]'), 5_000)).toBe(true);
    expect(q('[data-e2e="send-outcome"]')!.textContent).toMatch(/^This computer couldn't save a record of this send, so nothing was sent/);
    expect(q('[data-e2e="send-review-dialog"]')).toBeNull();
    expect(posts()).toHaveLength(0);
    expect(sendToasts()).toEqual([]);
    await settle(7_000);
    expect(q('[data-e2e="send-outcome"]')).not.toBeNull();
    refuseWrites = false;
    const button = q('[data-e2e="send-review"]') as HTMLButtonElement;
    click(button);
    expect(await waitUntil(() => !q('[data-e2e="send-outcome"]'))).toBe(true);
  });

  it('says before the code that sending is paused while the latest sends can\'t be read, and lets a retry go on', async () => {
    kv.clear();
    listing = 'down';
    const { q } = await openSend('[data-e2e="send-review"]');
    await review(q, '40', '');
    expect(await waitUntil(() => !!q('[data-e2e="send-review-paused"]'))).toBe(true);
    const note = q('[data-e2e="send-review-paused"]')!;
    expect(note.dataset.when).toBe('before');
    expect(note.textContent).toBe("Sending is paused: your recent sends can't be checked right now. They're checked before each send, so that nothing goes out twice.");
    const code = () => q('[data-e2e="send-review-dialog"] input') as HTMLInputElement;
    expect(code().disabled).toBe(true);
    expect((q('[data-e2e="send-submit"]') as HTMLButtonElement).disabled).toBe(true);

    // A retry that still can't read them keeps the pause, seen to run and then saying when it was
    // tried; one that can lets the code in.
    expect(q('[data-e2e="send-review-tried"]')).toBeNull();
    click(q('[data-e2e="send-review-retry"]')!);
    await settle(300);
    expect((q('[data-e2e="send-review-retry"]') as HTMLButtonElement).disabled).toBe(true);
    await waitUntil(() => !(q('[data-e2e="send-review-retry"]') as HTMLButtonElement)?.disabled);
    expect(q('[data-e2e="send-review-paused"]')).not.toBeNull();
    expect(q('[data-e2e="send-review-tried"]')?.textContent).toMatch(/^Still can't check — tried at \d\d:\d\d$/);
    listing = 'up';
    click(q('[data-e2e="send-review-retry"]')!);
    expect(await waitUntil(() => !q('[data-e2e="send-review-paused"]'))).toBe(true);
    expect(code().disabled).toBe(false);
    expect(posts()).toHaveLength(0);
    await enterCode(q);
    expect(posts()).toHaveLength(1);
  });

  it('keeps the pause in the review, not in a toast, when the latest sends fail after the code', async () => {
    kv.clear();
    let release!: (up: boolean) => void;
    listing = { release: (up) => release(up), held: new Promise<boolean>((resolve) => (release = resolve)) };
    const { q } = await openSend('[data-e2e="send-review"]');
    // The review's look is still on its way when the code is typed; then it fails.
    await review(q, '40', '');
    typeInto(q('[data-e2e="send-review-dialog"] input') as HTMLInputElement, '123456');
    listing.release(false);
    expect(await waitUntil(() => !!q('[data-e2e="send-review-paused"]'), 5_000)).toBe(true);
    expect(q('[data-e2e="send-review-paused"]')!.dataset.when).toBe('after');
    expect(q('[data-e2e="send-review-paused"]')!.textContent).toMatch(/Nothing was sent\.$/);
    expect((q('[data-e2e="send-review-dialog"] input') as HTMLInputElement).value).toBe('');
    expect(shown).toEqual([]);
    expect(posts()).toHaveLength(0);
  });
});

describe('a session taken back after a restart, which does not say whether two-factor is on', () => {
  it.each([
    ['off', false, '[data-e2e="send-2fa-gate"]', '[data-e2e="send-amount"]'],
    ['on', true, '[data-e2e="send-amount"]', '[data-e2e="send-2fa-gate"]'],
  ])('two-factor %s: the screen reads the profile before it shows the form or the gate', async (_name, otp, shows, hides) => {
    profileOtp = otp;
    const store = createAppStore();
    store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'u1@vorlo.test', deviceRegistered: true, bioUnlock: false }));
    await store.dispatch(fetchCurrencies());
    const router = buildRouter(store, createMemoryHistory({ initialEntries: ['/send/usdt.trc20'] }));
    const view = await renderRoute(router, store, shows);
    expect(view.container.querySelector(hides)).toBeNull();
    expect(ipc.calls.filter(([c, a]) => c === 'api_call' && (a.req as Req).path === '/barong/resource/users/me')).toHaveLength(1);
  });
});
