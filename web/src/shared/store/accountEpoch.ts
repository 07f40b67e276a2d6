// Late answers never reach another account's store.
//
// The account epoch advances whenever the signed-in account goes away or changes: a lock or a
// sign-out (isAuthenticated true -> false) and any change of the user's uid. Every async thunk's
// `pending` action records the epoch it started under (by requestId); when its `fulfilled` or
// `rejected` action comes back under a later epoch, it is dropped before the reducers see it, so an
// answer asked for by one account (wallets, profile, transactions, notifications...) is never
// written into the store after a lock, a logout or a change of user. Thunks need nothing for this.
//
// A dropped answer still ends what its request started: the middleware passes `answerDropped`
// (the dropped action's type and request id) to the reducers instead, so a slice can settle its own
// pending state (a busy flag, a counter) without taking the answer's data.
//
// The thunk's own promise still settles with that action; callers that act on the result after
// awaiting it check `isStaleAnswer(action)` first.
//
// Each advance is told to the reducers as `accountEpochAdvanced` (the auth slice keeps it as the
// session's epoch), so work that spans several steps (a send) can tell whether the session it
// started under still holds before each step.
//
// The auth slice's own thunks are exempt: they are what moves the session, and their answers
// describe the new session state rather than data of the account they started under.
import { createAction, type Middleware, type UnknownAction } from '@reduxjs/toolkit';

export const answerDropped = createAction<{ type: string; requestId: string }>('accountEpoch/answerDropped');
export const accountEpochAdvanced = createAction<number>('accountEpoch/advanced');

// A matcher for the dropped answers of the given thunks.
export function isDroppedAnswerOf(...thunks: readonly { typePrefix: string }[]) {
  return (action: UnknownAction): action is ReturnType<typeof answerDropped> =>
    answerDropped.match(action) && thunks.some((thunk) => action.payload.type.startsWith(`${thunk.typePrefix}/`));
}

interface AsyncMeta {
  requestId?: unknown;
  requestStatus?: unknown;
}

interface AuthView {
  auth?: { isAuthenticated?: boolean; user?: { uid?: string } | null };
}

const dropped = new WeakSet<object>();

export function isStaleAnswer(action: unknown): boolean {
  return typeof action === 'object' && action !== null && dropped.has(action);
}

function asyncMeta(action: UnknownAction): { id: string; status: string } | null {
  const meta = (action as { meta?: AsyncMeta }).meta;
  if (!meta || typeof meta.requestId !== 'string' || typeof meta.requestStatus !== 'string') return null;
  return { id: meta.requestId, status: meta.requestStatus };
}

function exempt(type: string): boolean {
  return type.startsWith('auth/');
}

function accountOf(state: AuthView): { signedIn: boolean; uid: string | null } {
  return { signedIn: state.auth?.isAuthenticated === true, uid: state.auth?.user?.uid || null };
}

export function createAccountEpochMiddleware(): Middleware {
  return (api) => {
    let epoch = 0;
    const startedAt = new Map<string, number>();
    return (next) => (raw) => {
      const action = raw as UnknownAction;
      const meta = typeof action === 'object' && action !== null && typeof action.type === 'string' ? asyncMeta(action) : null;
      if (meta && !exempt(action.type)) {
        if (meta.status === 'pending') {
          startedAt.set(meta.id, epoch);
        } else if (meta.status === 'fulfilled' || meta.status === 'rejected') {
          const started = startedAt.get(meta.id);
          startedAt.delete(meta.id);
          if (started !== undefined && started !== epoch) {
            dropped.add(action);
            next(answerDropped({ type: action.type, requestId: meta.id }));
            return action;
          }
        }
      }
      const before = accountOf(api.getState() as AuthView);
      const result = next(raw);
      const after = accountOf(api.getState() as AuthView);
      if ((before.signedIn && !after.signedIn) || (before.uid !== null && before.uid !== after.uid)) {
        epoch += 1;
        next(accountEpochAdvanced(epoch));
      }
      return result;
    };
  };
}
