// The session as the secondary windows follow it: they show a signed-in user's data only.
import type { SessionSnapshot } from '../bridge/types';

const SIGNED_IN = new Set(['active', 'pending_email']);

export function signedIn(snapshot: SessionSnapshot | null | undefined): boolean {
  return !!snapshot && SIGNED_IN.has(snapshot.status);
}
