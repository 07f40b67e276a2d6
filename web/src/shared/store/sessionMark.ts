// The one check of whether work still runs in the session it started in, for every operation that
// moves money (a send, a convert accept): the same user, signed in, under the same session
// generation. A lock moves the generation on (the account epoch) and the PIN unlock that follows
// does not move it back, so what was confirmed before a lock never goes out after the unlock.

export interface SessionMark {
  uid: string;
  epoch: number;
}

interface SessionView {
  auth: { isAuthenticated?: boolean; user?: { uid?: string } | null; sessionEpoch?: number };
}

// The session signed in now, or null when none is.
export function sessionMarkOf(state: SessionView): SessionMark | null {
  const uid = state.auth.user?.uid || null;
  if (!uid || state.auth.isAuthenticated !== true) return null;
  return { uid, epoch: state.auth.sessionEpoch ?? 0 };
}

export const isSameSession = (mark: SessionMark | null, now: SessionMark | null): boolean =>
  mark !== null && now !== null && mark.uid === now.uid && mark.epoch === now.epoch;

// Whether the session `mark` was taken in still holds in `state`.
export const sessionHolds = (state: SessionView, mark: SessionMark | null): boolean => isSameSession(mark, sessionMarkOf(state));
