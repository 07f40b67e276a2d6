import { describe, expect, it, vi } from 'vitest';
import { UpdateController, updatePercent, updatePercentText, type UpdatePort, type UpdateProgress } from './updateController';

const info = { version: '0.2.0', currentVersion: '0.1.6', notes: null, date: null };
const HOUR = 3_600_000;

function setup(overrides: Partial<UpdatePort> = {}) {
  let now = 1_000_000;
  let progress: ((p: UpdateProgress) => void) | null = null;
  const port: UpdatePort = {
    check: vi.fn(async () => info),
    install: vi.fn(async () => undefined),
    relaunch: vi.fn(async () => undefined),
    onProgress: vi.fn((listener) => {
      progress = listener;
      return () => {
        progress = null;
      };
    }),
    ...overrides,
  };
  const c = new UpdateController(port, () => now);
  return { c, port, advance: (ms: number) => (now += ms), progress: (p: UpdateProgress) => progress?.(p), subscribed: () => progress !== null };
}

describe('UpdateController', () => {
  it('shares one check in flight and honours the six-hour rule', async () => {
    const { c, port, advance } = setup();
    const a = c.check();
    expect(c.check()).toBe(a);
    expect(c.get().phase).toBe('checking');
    expect(await a).toBe('available');
    advance(5 * HOUR);
    expect(await c.check()).toBe('available');
    expect(port.check).toHaveBeenCalledTimes(1);
    advance(HOUR);
    expect(await c.check()).toBe('available');
    expect(port.check).toHaveBeenCalledTimes(2);
  });

  it('a check that found nothing skips for six hours unless forced; a failure is the error phase', async () => {
    const check = vi.fn<UpdatePort['check']>().mockResolvedValueOnce(null).mockRejectedValueOnce({ message: 'Command update_check not found' });
    const { c, advance } = setup({ check });
    expect(await c.check()).toBe('none');
    expect(c.get()).toEqual({ phase: 'idle' });
    advance(5 * HOUR);
    expect(await c.check()).toBe('skipped');
    expect(await c.check(true)).toBe('error');
    expect(c.get()).toEqual({ phase: 'error', message: 'Command update_check not found', info: null });
    c.retry();
    expect(c.get()).toEqual({ phase: 'idle' });
  });

  it('remembers a dismissed version across checks', async () => {
    const { c, advance } = setup();
    await c.check();
    c.dismiss();
    expect(c.get()).toMatchObject({ phase: 'available', dismissed: true });
    advance(7 * HOUR);
    await c.check();
    expect(c.get()).toMatchObject({ phase: 'available', dismissed: true });
  });

  it('installs with progress while downloading, then relaunches', async () => {
    let finish!: () => void;
    const { c, port, progress, subscribed } = setup({ install: vi.fn(() => new Promise<void>((r) => (finish = r))) });
    expect(await c.install()).toBe(false); // nothing available yet
    await c.check();
    const seen: unknown[] = [];
    c.subscribe(() => seen.push(updatePercent(c.get())));
    const done = c.install();
    expect(c.get()).toEqual({ phase: 'downloading', info, downloaded: 0, total: null });
    progress({ downloaded: 50, total: 200 });
    progress({ downloaded: 300, total: 200 });
    progress({ downloaded: 10, total: 0 });
    await expect(c.check()).resolves.toBe('skipped');
    finish();
    expect(await done).toBe(true);
    expect(c.get()).toEqual({ phase: 'installing', info });
    expect(port.relaunch).toHaveBeenCalledTimes(1);
    expect(subscribed()).toBe(false);
    expect(seen).toEqual([null, 25, 100, null, null]);
  });

  it('writes the percent through the formatter, Turkish sign first', () => {
    const downloading = (downloaded: number, total: number | null) => ({ phase: 'downloading', info, downloaded, total }) as const;
    expect(updatePercentText(downloading(21, 50), 'en')).toBe('42%');
    expect(updatePercentText(downloading(21, 50), 'tr')).toBe('%42');
    expect(updatePercentText(downloading(21, null), 'ru')).toBe('');
    expect(updatePercentText({ phase: 'idle' }, 'en')).toBe('');
  });

  it('a failed install offers the update again', async () => {
    const { c, subscribed } = setup({ install: vi.fn(async () => Promise.reject(new Error('signature mismatch'))) });
    await c.check();
    expect(await c.install()).toBe(false);
    expect(c.get()).toMatchObject({ phase: 'error', message: 'signature mismatch', info });
    expect(subscribed()).toBe(false);
    c.retry();
    expect(c.get()).toEqual({ phase: 'available', info, dismissed: false });
  });

  it('after an installed update whose relaunch failed, retry relaunches instead of installing again', async () => {
    const relaunch = vi.fn<UpdatePort['relaunch']>().mockRejectedValueOnce('relaunch refused').mockResolvedValueOnce(undefined);
    const { c, port } = setup({ relaunch });
    await c.check();
    expect(await c.install()).toBe(false);
    expect(c.get()).toMatchObject({ phase: 'error', message: 'relaunch refused', info });
    c.retry();
    await Promise.resolve();
    expect(port.install).toHaveBeenCalledTimes(1);
    expect(relaunch).toHaveBeenCalledTimes(2);
    expect(c.get()).toEqual({ phase: 'installing', info });
  });
});
