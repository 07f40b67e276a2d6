// What the security dialogs ask of the backend and the core.
import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { getBridge } from '../../bridge/registry';
import type { AppDispatch, RootState } from '../../app/store';
import { isStaleAnswer } from '../../shared/store/accountEpoch';
import { readVaultRegistration, setDeviceRegistered } from '../../data/auth/authSlice';
import { forgetDeviceInCore, signOutOfCore } from '../../data/auth/coreSession';
import { fetchDevices, revokeDevice } from '../../data/devices/devicesSlice';
import { fetchUserProfile } from '../../data/profile/profileSlice';
import { disableOTP, enableOTP, type TwofaSwitchFailure } from '../../data/twofa/twofaSlice';

export const PASSWORD_TIMEOUT_MS = 30_000;

export interface PasswordChange {
  old_password: string;
  new_password: string;
  confirm_password: string;
  otp_code?: string;
}

export async function changePassword(body: PasswordChange): Promise<void> {
  await apiClient.put(API_ENDPOINTS.USER_PASSWORD, body, { timeout: PASSWORD_TIMEOUT_MS });
}

export async function changePin(oldPin: string, newPin: string): Promise<void> {
  await getBridge().auth.pinChange({ oldPin, newPin });
}

// The outcome of an attempt as the screen that started it may show it. `stale`: the session it
// started under is over (its answers were dropped), and it does nothing for whoever holds the
// window now.
export type TwofaOutcome = 'done' | 'refused' | 'unchanged' | 'unknown' | 'stale';
export type RemoveOutcome = 'removedThis' | 'removed' | 'failed' | 'unknown' | 'stale';

function signedInAs(state: RootState): string | null {
  return state.auth.isAuthenticated ? state.auth.user?.uid || null : null;
}

// Refusals that say the switch is already where it was asked to go: the profile tells the rest.
const ALREADY_SWITCHED = ['resource.user.otp_already_enabled', 'resource.user.otp_not_enabled'];

// Reads the device list again and forgets this computer's registration when the backend no
// longer lists its device (turning two-factor off, changing the password or signing out the
// others revokes it there). A list that cannot be read decides nothing.
export const reconcileThisDevice = createAsyncThunk<void, void, { state: RootState; dispatch: AppDispatch }>(
  'security/reconcileThisDevice',
  async (_arg, { dispatch }) => {
    const registration = await readVaultRegistration();
    const list = await dispatch(fetchDevices());
    if (!registration || isStaleAnswer(list) || !fetchDevices.fulfilled.match(list)) return;
    if (list.payload.some((d) => d.device_uid === registration.deviceUid)) return;
    await forgetDeviceInCore().catch(() => undefined);
    dispatch(setDeviceRegistered(false));
  },
);

// Turns two-factor on or off with a code. Only the backend's refusal of the code is a wrong
// code; without a verdict the profile is read again and says where the switch stands.
export const switchTwoFactor = createAsyncThunk<TwofaOutcome, { on: boolean; code: string }, { state: RootState; dispatch: AppDispatch }>(
  'security/switchTwoFactor',
  async ({ on, code }, { dispatch }) => {
    const result = on ? await dispatch(enableOTP({ code })) : await dispatch(disableOTP({ code }));
    if (isStaleAnswer(result)) return 'stale';
    const switched = on ? enableOTP.fulfilled.match(result) : disableOTP.fulfilled.match(result);
    if (!switched) {
      const failure = result.payload as TwofaSwitchFailure | undefined;
      if (failure?.refused && !failure.codes.some((c) => ALREADY_SWITCHED.includes(c))) return 'refused';
    }
    const profile = await dispatch(fetchUserProfile());
    if (isStaleAnswer(profile)) return 'stale';
    let outcome: TwofaOutcome = 'done';
    if (!switched) {
      const otp = fetchUserProfile.fulfilled.match(profile) ? profile.payload?.otp : undefined;
      if (typeof otp !== 'boolean') return 'unknown';
      outcome = otp === on ? 'done' : 'unchanged';
    }
    if (outcome === 'done' && !on) await dispatch(reconcileThisDevice());
    return outcome;
  },
);

// Removes a registered device. A removal without a verdict reads the list again: a device that
// is no longer listed is removed, whichever answer was lost. Removing this computer forgets its
// registration and signs out, but only for the session that asked.
export const removeDevice = createAsyncThunk<RemoveOutcome, { uid: string; thisComputer: boolean }, { state: RootState; dispatch: AppDispatch }>(
  'security/removeDevice',
  async ({ uid, thisComputer }, { dispatch, getState }) => {
    const account = signedInAs(getState());
    const result = await dispatch(revokeDevice(uid));
    if (isStaleAnswer(result)) return 'stale';
    const failure = revokeDevice.rejected.match(result) ? result.payload : undefined;
    let gone = revokeDevice.fulfilled.match(result) || failure?.gone === true;
    if (!gone) {
      if (failure?.refused) return 'failed';
      const list = await dispatch(fetchDevices());
      if (isStaleAnswer(list)) return 'stale';
      if (!fetchDevices.fulfilled.match(list)) return 'unknown';
      gone = !list.payload.some((d) => d.device_uid === uid);
      if (!gone) return 'failed';
    }
    if (!thisComputer) return 'removed';
    await forgetDeviceInCore().catch(() => undefined);
    if (signedInAs(getState()) !== account) return 'stale';
    dispatch(setDeviceRegistered(false));
    await signOutOfCore().catch(() => undefined);
    return 'removedThis';
  },
);
