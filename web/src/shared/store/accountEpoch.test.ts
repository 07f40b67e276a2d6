import { beforeEach, describe, expect, it } from 'vitest';
import { createAsyncThunk } from '@reduxjs/toolkit';
import { createAppStore, isStaleAnswer } from '../../app/store/index';
import { applySessionState, initialAuthState } from '../../data/auth/authSlice';
import { fetchBeneficiaries } from '../../features/beneficiaries';
import { acceptQuote, loadPendingAccept, requestQuote } from '../../data/convert/convertSlice';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, flush, installFakeIpc } from '../../test/fakeIpc';

// A thunk under the real profile type, answered by hand.
function controlledProfileFetch() {
  let answer!: (value: { uid: string; email: string }) => void;
  let fail!: (reason: string) => void;
  const thunk = createAsyncThunk<{ uid: string; email: string }, void, { rejectValue: string }>(
    'profile/fetchUserProfile',
    (_a, { rejectWithValue }) =>
      new Promise((resolve) => {
        answer = (v) => resolve(v);
        fail = (r) => resolve(rejectWithValue(r) as never);
      }),
  );
  return { thunk, answer: (v: { uid: string; email: string }) => answer(v), fail: (r: string) => fail(r) };
}

const session = (status: 'active' | 'locked' | 'none', uid = 'A') => ({
  status,
  uid: status === 'none' ? null : uid,
  email: status === 'none' ? null : `${uid}@x.io`,
  deviceRegistered: true,
  bioUnlock: false,
});

function signedInStore(uid = 'A') {
  return createAppStore({ auth: { ...initialAuthState, isAuthenticated: true, user: { uid, csrf_token: '' } } });
}

describe('answers across an account change', () => {
  it.each([
    ['a lock', session('locked')],
    ['a sign-out', session('none')],
    ['another user', session('active', 'B')],
  ] as const)('drops an answer that arrives after %s', async (_name, snapshot) => {
    const store = signedInStore();
    const { thunk, answer } = controlledProfileFetch();
    const running = store.dispatch(thunk());
    store.dispatch(applySessionState(snapshot as never));
    answer({ uid: 'A', email: 'A@x.io' });
    const action = await running;
    expect(store.getState().profile.userProfile).toBeNull();
    expect(isStaleAnswer(action)).toBe(true);
  });

  it('drops a late failure too, and keeps answers asked for after the change', async () => {
    const store = signedInStore();
    const first = controlledProfileFetch();
    const stale = store.dispatch(first.thunk());
    store.dispatch(applySessionState(session('active', 'B') as never));
    first.fail('boom');
    await stale;
    expect(store.getState().profile.error).toBeNull();

    const second = controlledProfileFetch();
    const fresh = store.dispatch(second.thunk());
    second.answer({ uid: 'B', email: 'B@x.io' });
    expect(isStaleAnswer(await fresh)).toBe(false);
    expect(store.getState().profile.userProfile).toMatchObject({ uid: 'B' });
  });

  it('lets an answer through while the same account stays signed in', async () => {
    const store = signedInStore();
    const { thunk, answer } = controlledProfileFetch();
    const running = store.dispatch(thunk());
    store.dispatch(applySessionState(session('active') as never));
    answer({ uid: 'A', email: 'A@x.io' });
    await running;
    expect(store.getState().profile.userProfile).toMatchObject({ uid: 'A' });
  });
});

describe('a dropped answer still settles its own pending state', () => {
  // The real thunks against a backend answered by hand.
  let release: (() => void)[];
  beforeEach(() => {
    release = [];
    installFakeIpc(
      createFakeIpc({
        api_call: (args) => {
          const path = (args.req as { path: string }).path;
          const data = path === '/convert/accept' ? { quote_id: 'q1', state: 'done' } : path === '/convert/history' ? { conversions: [] } : [];
          return new Promise((resolve) => release.push(() => resolve({ status: 200, data })));
        },
      }),
    );
    setBridge(createDesktopBridge());
  });
  const answerAll = async () => {
    for (const r of release.splice(0)) r();
    await flush();
  };

  it('a lock during a convert accept leaves convert usable after unlock, the outcome to be checked', async () => {
    const store = signedInStore();
    const quote = { quote_id: 'q1', from: 'usdt', to: 'btc', amount_in: '5', amount_out: '0.0001', price: '0.00002' };
    store.dispatch({ type: requestQuote.fulfilled.type, payload: { quote, receivedAtMs: Date.now() }, meta: { requestId: 'r', requestStatus: 'fulfilled' } });
    store.dispatch({ type: requestQuote.pending.type, meta: { requestId: 'r', requestStatus: 'pending', arg: {} } });
    await store.dispatch(loadPendingAccept());
    const running = store.dispatch(acceptQuote('q1'));
    expect(store.getState().convert.accepting).toBe(true);
    await flush();
    store.dispatch(applySessionState(session('locked') as never));
    await answerAll();
    expect(isStaleAnswer(await running)).toBe(true);
    store.dispatch(applySessionState(session('active') as never));
    const convert = store.getState().convert;
    expect(convert.accepting).toBe(false);
    // The booking was not seen: nothing new is accepted before the history was looked at.
    expect(convert.acceptCheck).toMatchObject({ phase: 'uncertain', quoteId: 'q1' });
    expect(convert.lastConversion).toBeNull();
  });

  it('a lock during an address-book fetch gives the busy counter back', async () => {
    const store = signedInStore();
    const running = store.dispatch(fetchBeneficiaries());
    expect(store.getState().beneficiaries).toMatchObject({ busy: 1, loading: true });
    store.dispatch(applySessionState(session('locked') as never));
    await answerAll();
    await running;
    store.dispatch(applySessionState(session('active') as never));
    expect(store.getState().beneficiaries).toMatchObject({ busy: 0, loading: false });
    const again = store.dispatch(fetchBeneficiaries());
    await flush();
    await answerAll();
    await again;
    expect(store.getState().beneficiaries).toMatchObject({ busy: 0, loading: false, lastUpdated: expect.any(Number) });
  });
});
