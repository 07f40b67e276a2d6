import { safeApi } from '../../api/client';
import { createPushSubscriptionSync, PUSH_TIMEOUT_MS } from '../../api/pushSubscription';
import { readVaultRegistration } from '../auth/authSlice';

export const pushSubscriptionSync = createPushSubscriptionSync(
  {
    put: (path, body) => safeApi.put(path, body, { skipAuthLogout: true, timeout: PUSH_TIMEOUT_MS }),
    del: (path, body) => safeApi.delete(path, { data: body, skipAuthLogout: true, timeout: PUSH_TIMEOUT_MS }),
  },
  async () => {
    const registration = await readVaultRegistration();
    return registration ? { deviceUid: registration.deviceUid, deviceToken: registration.deviceToken } : null;
  },
);
