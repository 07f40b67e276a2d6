// An account deletion that ended without a clear answer is resolved when the session goes away.
// The deletion feature registers how (its `auth/resolvePendingDeletion` thunk); without one the
// session loss takes the ordinary way.
import type { AppDispatch } from '../../app/store';

export const PENDING_DELETION_WINDOW_MS = 600_000;

export type PendingDeletionResolver = (dispatch: AppDispatch) => Promise<unknown>;

let resolver: PendingDeletionResolver | null = null;

export function setPendingDeletionResolver(next: PendingDeletionResolver | null): void {
  resolver = next;
}

export function getPendingDeletionResolver(): PendingDeletionResolver | null {
  return resolver;
}
