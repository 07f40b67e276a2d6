import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SafeResult } from './client';
import { flush } from '../test/fakeIpc';
import { createPushSubscriptionSync, type PushTransport } from './pushSubscription';

afterEach(() => {
  vi.useRealTimers();
});

function transport(answer: (method: string, body: Record<string, unknown>) => SafeResult | Promise<SafeResult>) {
  const calls: [string, Record<string, unknown>][] = [];
  const t: PushTransport = {
    put: async (_path, body) => {
      calls.push(['PUT', body as Record<string, unknown>]);
      return answer('PUT', body as Record<string, unknown>);
    },
    del: async (_path, body) => {
      calls.push(['DELETE', body as Record<string, unknown>]);
      return answer('DELETE', body as Record<string, unknown>);
    },
  };
  return { t, calls };
}

const hex = (n: number, c = 'a') => c.repeat(n);

describe('push subscription sync', () => {
  it('skips without ids, remembers a fresh success and shares an in-flight call', async () => {
    let now = 1_000;
    const { t, calls } = transport(() => ({ success: true, data: { bound: 'device' } }));
    const sync = createPushSubscriptionSync(t, async () => null, () => now);
    expect(await sync.sync({ uid: ' ', subscriptionId: 's' })).toBe('skipped');
    const [a, b] = await Promise.all([
      sync.sync({ uid: 'U1', subscriptionId: 's1', platform: 'IOS' }),
      sync.sync({ uid: 'U1', subscriptionId: 's1' }),
    ]);
    expect([a, b]).toEqual(['device', 'device']);
    expect(calls).toEqual([['PUT', { subscription_id: 's1', platform: 'ios' }]]);
    now += 1_799_999;
    expect(await sync.sync({ uid: 'U1', subscriptionId: 's1' })).toBe('fresh');
    now += 1;
    expect(await sync.sync({ uid: 'U1', subscriptionId: 's1', platform: 'linux' })).toBe('device');
    expect(calls.at(-1)).toEqual(['PUT', { subscription_id: 's1' }]);
    expect(sync.lastBound()).toBe('device');
  });

  it('retries once without the device fields, and forgets a failed key', async () => {
    const device = { deviceUid: hex(32, 'f'), deviceToken: hex(64, '0') };
    const { t, calls } = transport((_m, body) =>
      body.device_uid ? { success: false, message: 'x', errors: ['push.device_unverified'] } : { success: true, data: {} },
    );
    const sync = createPushSubscriptionSync(t, async () => device);
    expect(await sync.sync({ uid: 'U1', subscriptionId: 's1' })).toBe('session');
    expect(calls.map(([, b]) => Object.keys(b).sort())).toEqual([
      ['device_token', 'device_uid', 'subscription_id'],
      ['subscription_id'],
    ]);

    const failing = transport(() => ({ success: false, message: 'down' }));
    const other = createPushSubscriptionSync(failing.t, async () => null);
    expect(await other.sync({ uid: 'U1', subscriptionId: 's1' })).toBe('failed');
    expect(other.lastBound()).toBeNull();
  });

  it('a result after unregister is skipped; unregister deletes the last id', async () => {
    let release!: () => void;
    const { t, calls } = transport((method) =>
      method === 'PUT' ? new Promise<SafeResult>((r) => (release = () => r({ success: true, data: {} }))) : { success: true, data: {} },
    );
    const sync = createPushSubscriptionSync(t, async () => null);
    const pending = sync.sync({ uid: 'U1', subscriptionId: 's1' });
    await flush();
    const unregistering = sync.unregister('s1');
    release();
    expect(await pending).toBe('skipped');
    expect(await unregistering).toBe(true);
    expect(calls.at(-1)).toEqual(['DELETE', { subscription_id: 's1' }]);
    expect(await sync.sync({ uid: 'U1', subscriptionId: 's2' })).toBe('skipped');
    expect(await sync.unregister()).toBe(false);
    sync.activate();
    const again = sync.sync({ uid: 'U1', subscriptionId: 's2' });
    await flush();
    release();
    expect(await again).toBe('session');
  });

  it('revokes valid session keys in batches of 20, each within 3 s', async () => {
    vi.useFakeTimers();
    let batch = 0;
    const { t, calls } = transport(() => {
      batch += 1;
      // The second batch never answers.
      return batch === 2 ? new Promise<SafeResult>(() => undefined) : { success: true, data: {} };
    });
    const sync = createPushSubscriptionSync(t, async () => null);
    const keys = Array.from({ length: 45 }, (_, i) => i.toString(16).padStart(64, '0'));
    const result = sync.revokeSessions([...keys, ` ${keys[0]!.toUpperCase()} `, 'short', 'g'.repeat(64)]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(await result).toBe(25);
    expect(calls.map(([, b]) => (b.session_keys as string[]).length)).toEqual([20, 20, 5]);
  });
});
