// Whether the signed-in user has two-factor sign-in on: the profile's answer when it is this user's,
// else the sign-in answer's; null while neither says.
interface TwoFactorView {
  auth: { user: { uid?: string; otp?: unknown } | null };
  profile: { userProfile: { uid?: string; otp?: unknown } | null };
}

export function selectTwoFactorOn(state: TwoFactorView): boolean | null {
  const user = state.auth.user;
  const profile = state.profile.userProfile;
  if (profile && typeof profile.otp === 'boolean') {
    const profileUid = profile.uid || null;
    const userUid = user?.uid || null;
    if (profileUid === null || userUid === null || profileUid === userUid) return profile.otp;
  }
  return user && typeof user.otp === 'boolean' ? user.otp : null;
}
