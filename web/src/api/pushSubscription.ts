// Keeps the backend's push subscription in step with the signed-in account and device.
import type { SafeResult } from './client';
import { PATHS } from './endpoints';

export const PUSH_FRESH_MS = 1_800_000;
export const PUSH_TIMEOUT_MS = 3_000;
export const PUSH_BATCH = 20;

export interface PushDevice {
  deviceUid: string;
  deviceToken: string;
}

export interface PushTransport {
  put(path: string, body: unknown): Promise<SafeResult>;
  del(path: string, body: unknown): Promise<SafeResult>;
}

export type SyncResult = 'skipped' | 'fresh' | 'failed' | 'device' | 'session';
type Bound = 'device' | 'session';

function within<T>(promise: Promise<T>, ms: number, onTimeout: T): Promise<T> {
  let timer: ReturnType<typeof setTimeout>;
  return Promise.race([
    promise,
    new Promise<T>((resolve) => {
      timer = setTimeout(() => resolve(onTimeout), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

export function createPushSubscriptionSync(
  transport: PushTransport,
  deviceSource: () => Promise<PushDevice | null>,
  now: () => number = Date.now,
) {
  let unregistered = false;
  let generation = 0;
  let remembered: { key: string; at: number; bound: Bound } | null = null;
  let lastSubscriptionId: string | null = null;
  let inFlight: { key: string; promise: Promise<SyncResult> } | null = null;

  async function run(key: string, subscriptionId: string, platform: string, myGeneration: number): Promise<SyncResult> {
    const body: Record<string, unknown> = { subscription_id: subscriptionId };
    const lowered = platform.toLowerCase();
    if (lowered === 'ios' || lowered === 'android') body.platform = lowered;
    const device = await deviceSource().catch(() => null);
    let withDevice = { ...body };
    if (device && /^[0-9a-fA-F]{32}$/.test(device.deviceUid) && device.deviceToken.length === 64) {
      withDevice = { ...body, device_uid: device.deviceUid, device_token: device.deviceToken };
    }
    let result = await transport.put(PATHS.pushSubscription, withDevice);
    if (
      !result.success &&
      withDevice !== body &&
      (result.errors ?? []).some((c) => c === 'push.device_unverified' || c === 'push.invalid_device')
    ) {
      result = await transport.put(PATHS.pushSubscription, body);
    }
    if (unregistered || myGeneration !== generation) return 'skipped';
    if (!result.success) {
      if (remembered?.key === key) remembered = null;
      return 'failed';
    }
    const bound: Bound = (result.data as { bound?: unknown } | null)?.bound === 'device' ? 'device' : 'session';
    remembered = { key, at: now(), bound };
    lastSubscriptionId = subscriptionId;
    return bound;
  }

  return {
    async sync({ uid, subscriptionId, platform = '', force = false }: { uid: string; subscriptionId: string; platform?: string; force?: boolean }): Promise<SyncResult> {
      if (unregistered) return 'skipped';
      const u = (uid ?? '').trim();
      const s = (subscriptionId ?? '').trim();
      if (!u || !s) return 'skipped';
      const key = `${u}|${s}`;
      if (!force && remembered?.key === key && now() - remembered.at < PUSH_FRESH_MS) return 'fresh';
      if (inFlight?.key === key) return inFlight.promise;
      const promise = run(key, s, platform, generation).finally(() => {
        if (inFlight?.promise === promise) inFlight = null;
      });
      inFlight = { key, promise };
      return promise;
    },

    async unregister(subscriptionId?: string): Promise<boolean> {
      const id = subscriptionId ?? lastSubscriptionId ?? '';
      unregistered = true;
      generation += 1;
      if (inFlight) await within(inFlight.promise.then(() => undefined), PUSH_TIMEOUT_MS, undefined);
      remembered = null;
      lastSubscriptionId = null;
      inFlight = null;
      if (!id) return false;
      const result = await within(transport.del(PATHS.pushSubscription, { subscription_id: id }), PUSH_TIMEOUT_MS, null);
      return result?.success === true;
    },

    activate(): void {
      unregistered = false;
    },

    async revokeSessions(keys: string[]): Promise<number> {
      const valid = [...new Set(keys.map((k) => String(k).trim().toLowerCase()).filter((k) => /^[0-9a-f]{64}$/.test(k)))];
      let revoked = 0;
      for (let i = 0; i < valid.length; i += PUSH_BATCH) {
        const batch = valid.slice(i, i + PUSH_BATCH);
        const result = await within(transport.del(PATHS.pushSubscription, { session_keys: batch }), PUSH_TIMEOUT_MS, null);
        if (result?.success) revoked += batch.length;
      }
      return revoked;
    },

    lastBound(): Bound | null {
      return remembered?.bound ?? null;
    },
  };
}

export type PushSubscriptionSync = ReturnType<typeof createPushSubscriptionSync>;
