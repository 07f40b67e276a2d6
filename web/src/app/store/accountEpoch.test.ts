import { describe, expect, it } from 'vitest';
import { createAsyncThunk } from '@reduxjs/toolkit';
import { createAppStore, isStaleAnswer } from './index';
import { applySessionState, initialAuthState } from '../../features/auth/authSlice';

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
