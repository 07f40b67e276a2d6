// What the security dialogs ask of the backend and the core.
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { getBridge } from '../../bridge/registry';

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
