import { getBridge, hasBridge } from '../../bridge/registry';

// Inside the shell a lock is the core's: its "lock:locked" event leads to the lock screen.
// Failures are ignored; the user stays where they are.
export function lockFromShell(): void {
  if (!hasBridge()) return;
  getBridge()
    .auth.lock({ reason: 'manual' })
    .catch(() => undefined);
}
