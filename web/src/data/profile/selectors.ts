import type { RootState } from '../../app/store';
import { twoFactorOf } from '../auth/authSlice';

// Whether two-factor is on: the freshly read profile of this user first, else the sign-in answer.
export function selectTwoFactorOn(state: RootState): boolean {
  const uid = state.auth.user?.uid;
  return twoFactorOf(state.profile.userProfile, uid) ?? twoFactorOf(state.auth.user) ?? false;
}
