// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../../test/render';

const pending = new Map<string, { resolve: (url: string) => void; reject: (e: Error) => void }>();
vi.mock('./qr', () => ({
  qrDataUrl: (value: string, size: number) =>
    new Promise<string>((resolve, reject) => pending.set(`${value}@${size}`, { resolve, reject })),
}));

const { QrCode } = await import('./QrCode');

afterEach(() => {
  cleanup();
  pending.clear();
});

async function finish(key: string, url?: string) {
  await act(async () => {
    if (url) pending.get(key)!.resolve(url);
    else pending.get(key)!.reject(new Error('qr: too long'));
  });
}

describe('QrCode', () => {
  it('shows a same-size skeleton with the same name until its own image arrives; stale results are dropped', async () => {
    const { container, rerender } = render(<QrCode value="A" size={120} ariaLabel="Address QR" />);
    const skeleton = container.querySelector('[role="img"]') as HTMLElement;
    expect(skeleton.getAttribute('aria-label')).toBe('Address QR');
    expect(skeleton.style.width).toBe('120px');

    rerender(<QrCode value="B" size={120} ariaLabel="Address QR" />);
    await finish('A@120', 'data:image/png;base64,AAAA');
    expect(container.querySelector('img')).toBeNull();

    await finish('B@120', 'data:image/png;base64,BBBB');
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('data:image/png;base64,BBBB');
    expect(img.getAttribute('alt')).toBe('Address QR');
    expect(img.width).toBe(120);

    // A new size re-encodes and shows the skeleton meanwhile; a failure keeps it.
    rerender(<QrCode value="B" size={200} ariaLabel="Address QR" />);
    expect(container.querySelector('img')).toBeNull();
    await finish('B@200');
    expect((container.querySelector('[role="img"]') as HTMLElement).style.height).toBe('200px');
  });

  it('drops a result that arrives after unmount', async () => {
    const { unmount } = render(<QrCode value="A" ariaLabel="QR" />);
    unmount();
    await finish('A@180', 'data:image/png;base64,AAAA');
  });
});
