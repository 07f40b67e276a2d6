// Route guards of the main window, as pure decisions over the auth slice: each returns the path to
// redirect to, or null to let the route load.
import type { AuthState } from '../data/auth/authSlice';

type GuardAuth = Pick<AuthState, 'isAuthenticated' | 'deviceRegistered' | 'emailPending'>;

export function requireAuthTarget(auth: GuardAuth): string | null {
  if (auth.isAuthenticated) return null;
  return auth.deviceRegistered === true ? '/unlock' : '/login';
}

export function guestOnlyTarget(auth: GuardAuth): string | null {
  return auth.isAuthenticated && !auth.emailPending ? '/home' : null;
}

export function rootTarget(auth: GuardAuth): string {
  if (auth.isAuthenticated) return auth.emailPending ? '/verify-email' : '/home';
  return auth.deviceRegistered === true ? '/unlock' : '/welcome';
}
