// Session commands that screens start besides the auth thunks. Each rejects when there is no core
// (the page outside the shell), so callers handle that like any refusal.
import { getBridge, hasBridge } from '../../bridge/registry';

// Whether the page runs in the shell, with a core to ask.
export function hasCore(): boolean {
  return hasBridge();
}

export async function signOutOfCore(): Promise<void> {
  await getBridge().auth.logout({ reason: 'user' });
}

// Forgets this device's registration (its PIN sign-in) in the core's vault.
export async function forgetDeviceInCore(): Promise<void> {
  await getBridge().auth.clearDevice();
}
