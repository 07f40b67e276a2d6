import { beforeEach, describe, expect, it } from 'vitest';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { createDesktopBridge } from '../bridge/desktopBridge';
import { setBridge } from '../bridge/registry';
import { createAppStore } from '../app/store';
import { applySessionState } from '../data/auth/authSlice';
import { apiClient, safeApi } from './client';

let ipc: FakeIpc;
let answer: (req: Record<string, unknown>) => unknown;

beforeEach(() => {
  answer = () => ({ status: 200, headers: { 'x-a': '1' }, data: { ok: true } });
  ipc = createFakeIpc({ api_call: (args) => answer(args.req as Record<string, unknown>) });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const sent = () => ipc.calls.filter(([c]) => c === 'api_call').map(([, a]) => a.req);

describe('apiClient', () => {
  it('turns each call into one api_call request', async () => {
    const result = await apiClient.post(
      'https://web.example/api/v2/convert/accept?x=1',
      { quote_id: 'q1' },
      { params: { x: 2, y: 'b' }, headers: { 'idempotency-key': 'q1' }, timeout: 30000, skipAuthLogout: true },
    );
    await apiClient.get('peatio/account/balances');
    await apiClient.delete('/barong/resource/users/me', { data: { password: 'p' } });
    await apiClient.put('/x', undefined, { data: { from: 'options' } });
    await apiClient.patch('/x', null, { data: { from: 'options' } });
    expect(sent()).toEqual([
      {
        method: 'POST',
        path: '/convert/accept',
        query: { x: 2, y: 'b' },
        body: { json: { quote_id: 'q1' } },
        idempotencyKey: 'q1',
        timeoutMs: 30000,
        skipAuthLogout: true,
      },
      { method: 'GET', path: '/peatio/account/balances' },
      { method: 'DELETE', path: '/barong/resource/users/me', body: { json: { password: 'p' } } },
      { method: 'PUT', path: '/x', body: { json: { from: 'options' } } },
      { method: 'PATCH', path: '/x' },
    ]);
    expect(result).toEqual({
      data: { ok: true },
      status: 200,
      headers: { 'x-a': '1', date: expect.any(String) },
      config: {
        params: { x: 2, y: 'b' },
        headers: { 'idempotency-key': 'q1' },
        timeout: 30000,
        skipAuthLogout: true,
        url: 'https://web.example/api/v2/convert/accept?x=1',
        method: 'POST',
      },
      unchanged: false,
    });
    // A tag the caller holds goes with the request; an answer the same as that one has no data.
    answer = () => ({ status: 200, headers: {}, unchanged: true, tag: 't1' });
    const same = await apiClient.get('/convert/history', { sameAs: 't1' });
    expect(sent().at(-1)).toEqual({ method: 'GET', path: '/convert/history', sameAs: 't1' });
    expect(same).toMatchObject({ status: 200, unchanged: true, tag: 't1' });
    expect(same.data).toBeUndefined();
    expect(await safeApi.get('/convert/history', { sameAs: 't1' })).toEqual({ success: true, data: undefined, tag: 't1', unchanged: true });
  });

  it('marks the session verified after an authenticated call outside the public paths', async () => {
    const store = createAppStore();
    store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'a@b', deviceRegistered: true, bioUnlock: false }));
    await apiClient.post('/barong/identity/sessions', {});
    await apiClient.get('/peatio/public/currencies');
    expect(store.getState().auth.sessionVerified).toBe(false);
    await apiClient.get('/peatio/account/balances');
    expect(store.getState().auth.sessionVerified).toBe(true);
  });

  it('throws ApiRequestError and safeApi answers a result', async () => {
    answer = () => {
      throw { kind: 'http', status: 422, codes: ['account.withdraw.invalid_otp'] };
    };
    await expect(apiClient.get('/x')).rejects.toMatchObject({
      name: 'ApiRequestError',
      message: 'Server error (422)',
      response: { status: 422, data: { errors: ['account.withdraw.invalid_otp'] } },
    });
    expect(await safeApi.get('/x')).toEqual({
      success: false,
      message: 'Server error (422)',
      errors: ['account.withdraw.invalid_otp'],
      status: 422,
    });
    answer = () => {
      throw 'Command api_call not found';
    };
    expect(await safeApi.post('/x', {})).toEqual({ success: false, message: 'Command api_call not found' });
    answer = () => ({ status: 200, headers: {}, data: [1] });
    expect(await safeApi.delete('/x')).toEqual({ success: true, data: [1] });
  });
});
