import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, flush, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import {
  activateBeneficiary,
  createBeneficiary,
  deleteBeneficiary,
  fetchBeneficiaries,
  resendBeneficiaryPin,
  selectBookStateFor,
  type Beneficiary,
} from './beneficiariesSlice';

type Req = { method: string; path: string; query?: Record<string, unknown>; body?: unknown };
let ipc: FakeIpc;
let answer: (req: Req) => unknown;

const btc: Beneficiary = { id: 1, currency: 'btc', name: 'Ali', state: 'active', data: { address: '1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2' } };
const trx: Beneficiary = { id: 2, currency: 'usdt.trc20', name: 'Shop', state: 'pending', data: { address: 'TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH' } };

beforeEach(() => {
  answer = () => ({ status: 200, data: [] });
  ipc = createFakeIpc({ api_call: (args) => answer(args.req as Req) });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const sent = () => ipc.calls.filter(([c]) => c === 'api_call').map(([, a]) => a.req as Req);
const httpError = (status: number, codes: string[] = []) => ({ kind: 'http', status, codes });

describe('beneficiary thunks', () => {
  it('fetches one currency without dropping the others, and stores failures', async () => {
    const store = createAppStore();
    answer = () => ({ status: 200, data: [btc, trx, { bad: true }] });
    await store.dispatch(fetchBeneficiaries());
    answer = () => ({ status: 200, data: [{ ...trx, name: 'Shop 2' }] });
    await store.dispatch(fetchBeneficiaries({ currency: 'USDT.TRC20', state: 'pending' }));
    expect(store.getState().beneficiaries.beneficiaries.map((b) => b.name)).toEqual(['Ali', 'Shop 2']);
    expect(sent().map((r) => [r.path, r.query])).toEqual([
      ['/peatio/account/beneficiaries', undefined],
      ['/peatio/account/beneficiaries', { currency: 'USDT.TRC20', state: 'pending' }],
    ]);
    answer = () => ({ status: 200, data: null });
    const empty = await store.dispatch(fetchBeneficiaries());
    expect(empty.payload).toBe('Failed to fetch beneficiaries');
    expect(store.getState().beneficiaries).toMatchObject({ loading: false, error: 'Failed to fetch beneficiaries' });
    expect(store.getState().beneficiaries.beneficiaries).toHaveLength(2);
  });

  it('lets an older fetch answer never overwrite a newer one', async () => {
    const store = createAppStore();
    const replies: ((v: unknown) => void)[] = [];
    answer = () => new Promise((resolve) => replies.push(resolve));
    const first = store.dispatch(fetchBeneficiaries());
    const second = store.dispatch(fetchBeneficiaries());
    await flush();
    replies[1]!({ status: 200, data: [btc] });
    await second;
    replies[0]!({ status: 200, data: [btc, trx] });
    await first;
    expect(store.getState().beneficiaries.beneficiaries).toEqual([btc]);
    expect(store.getState().beneficiaries.loading).toBe(false);
  });

  it('tells for each coin whether the requests that serve its entries are answered', async () => {
    const store = createAppStore();
    const replies = new Map<string, (v: unknown) => void>();
    answer = (req) => new Promise((resolve) => replies.set(String(req.query?.currency ?? ''), resolve));
    const usdt = () => selectBookStateFor(store.getState(), ['usdt', 'usdt.trc20']);
    const btcFetch = store.dispatch(fetchBeneficiaries({ currency: 'btc' }));
    const usdtCoin = store.dispatch(fetchBeneficiaries({ currency: 'usdt' }));
    const usdtNet = store.dispatch(fetchBeneficiaries({ currency: 'usdt.trc20' }));
    await flush();
    replies.get('btc')!({ status: 200, data: [btc] });
    await btcFetch;
    // Another coin's entries say nothing about this one's.
    expect(store.getState().beneficiaries.beneficiaries).toHaveLength(1);
    expect(usdt()).toBe('loading');
    replies.get('usdt')!({ status: 200, data: [] });
    await usdtCoin;
    expect(usdt()).toBe('loading');
    replies.get('usdt.trc20')!({ status: 200, data: [trx] });
    await usdtNet;
    expect(usdt()).toBe('ok');
    // A failure of another coin leaves this one checked; its own failure does not.
    answer = () => {
      throw httpError(504);
    };
    await store.dispatch(fetchBeneficiaries({ currency: 'eth' }));
    expect(store.getState().beneficiaries.error).toBeTruthy();
    expect(usdt()).toBe('ok');
    expect(selectBookStateFor(store.getState(), ['eth'])).toBe('error');
    await store.dispatch(fetchBeneficiaries({ currency: 'USDT.TRC20' }));
    expect(usdt()).toBe('error');
    // The whole list answers for it again.
    answer = () => ({ status: 200, data: [btc, trx] });
    await store.dispatch(fetchBeneficiaries());
    expect(usdt()).toBe('ok');
    expect(selectBookStateFor(store.getState(), ['eth'])).toBe('ok');
  });

  it('creates with a multipart body and a trimmed address, then refreshes that currency', async () => {
    const store = createAppStore();
    answer = (req) => (req.method === 'POST' ? { status: 201, data: trx } : { status: 200, data: [trx] });
    const action = await store.dispatch(
      createBeneficiary({ currency: 'usdt.trc20', name: 'Shop', description: '  ', data: { address: ' \u200BTLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH\n' } }),
    );
    expect(action.payload).toEqual(trx);
    await flush();
    expect(sent()).toEqual([
      {
        method: 'POST',
        path: '/peatio/account/beneficiaries',
        body: {
          form: [
            ['currency', 'usdt.trc20'],
            ['name', 'Shop'],
            ['data', '{"address":"TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH"}'],
          ],
        },
      },
      { method: 'GET', path: '/peatio/account/beneficiaries', query: { currency: 'usdt.trc20' } },
    ]);
    expect(store.getState().beneficiaries.beneficiaries).toEqual([trx]);
  });

  it('refuses to save a token contract and reports the first API code of a failure', async () => {
    const store = createAppStore();
    for (const address of ['0xdac17f958d2ee523a2206206994597c13d831ec7', 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t ']) {
      const refused = await store.dispatch(createBeneficiary({ currency: 'usdt', name: 'x', data: { address } }));
      expect(refused.payload).toBe('withdraw.link.tokenContract');
    }
    expect(sent()).toEqual([]);
    answer = () => {
      throw httpError(422, ['account.beneficiary.duplicate_address', 'other']);
    };
    const failed = await store.dispatch(createBeneficiary({ currency: 'btc', name: 'x', description: 'd', data: { address: 'a' } }));
    expect(failed.payload).toBe('account.beneficiary.duplicate_address');
    expect(store.getState().beneficiaries).toMatchObject({ loading: false, error: 'account.beneficiary.duplicate_address' });
    expect((sent()[0]!.body as { form: string[][] }).form.map(([k]) => k)).toEqual(['currency', 'name', 'description', 'data']);
  });

  it('activates with the PIN and awaits a full refresh; resends and deletes by id', async () => {
    const store = createAppStore();
    answer = (req) => {
      if (req.method === 'PATCH') return { status: 200, data: { ...trx, state: 'active' } };
      if (req.method === 'DELETE') return { status: 204, data: null };
      return { status: 200, data: [btc] };
    };
    const activated = await store.dispatch(activateBeneficiary({ id: 2, pin: '123456' }));
    expect(activated.meta.requestStatus).toBe('fulfilled');
    expect(store.getState().beneficiaries.beneficiaries).toEqual([btc]);
    expect((await store.dispatch(resendBeneficiaryPin(2))).payload).toBe(2);
    expect((await store.dispatch(deleteBeneficiary({ id: 'a/b', currency: 'btc' }))).payload).toBe('a/b');
    expect(sent().map((r) => [r.method, r.path, r.body, r.query])).toEqual([
      ['PATCH', '/peatio/account/beneficiaries/2/activate', { form: [['pin', '123456']] }, undefined],
      ['GET', '/peatio/account/beneficiaries', undefined, undefined],
      ['PATCH', '/peatio/account/beneficiaries/2/resend_pin', undefined, undefined],
      ['DELETE', '/peatio/account/beneficiaries/a%2Fb', undefined, undefined],
      ['GET', '/peatio/account/beneficiaries', undefined, { currency: 'btc' }],
    ]);
    expect(store.getState().beneficiaries.loading).toBe(false);
  });

  it('rejects activation, resend and delete with their texts', async () => {
    const store = createAppStore();
    answer = () => {
      throw httpError(422, ['account.beneficiary.invalid_pin']);
    };
    expect((await store.dispatch(activateBeneficiary({ id: 2, pin: '000000' }))).meta.requestStatus).toBe('rejected');
    expect(store.getState().beneficiaries.error).toBeTruthy();
    expect((await store.dispatch(resendBeneficiaryPin(2))).meta.requestStatus).toBe('rejected');
    expect((await store.dispatch(deleteBeneficiary({ id: 2 }))).payload).toBe('account.beneficiary.invalid_pin');
    answer = () => {
      throw httpError(500);
    };
    expect((await store.dispatch(deleteBeneficiary({ id: 2 }))).payload).toBe('Server error - please try again later');
    expect(store.getState().beneficiaries.loading).toBe(false);
  });
});
