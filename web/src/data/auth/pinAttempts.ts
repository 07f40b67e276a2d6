// How many PINs the backend still allows this computer's device before it revokes it. The core
// keeps the backend's count of wrong PINs with the registration (the lock screen's and those of a
// PIN change, reset by a right PIN); it does not know the count after an answer that never came.
import { readVaultRegistration } from './authSlice';

export const PIN_ATTEMPTS = 5;

export function attemptsLeft(failures: number): number {
  return Math.max(0, PIN_ATTEMPTS - failures);
}

// The attempts left for the registered device, or null when the core does not know them (or no
// device is registered): a count the page made up would not be the backend's.
export async function readPinAttemptsLeft(): Promise<number | null> {
  const registration = await readVaultRegistration();
  const failures = registration?.pinFailures;
  return typeof failures === 'number' && Number.isInteger(failures) && failures >= 0 ? attemptsLeft(failures) : null;
}
