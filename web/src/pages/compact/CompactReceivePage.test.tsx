// @vitest-environment jsdom
import type { ReactElement } from 'react';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from '../../bridge/registry';
import type { CompactArgs, DesktopBridge, SessionSnapshot } from '../../bridge/types';
import { cleanup, render, settle } from '../../test/render';

let Page: (props: { args: CompactArgs | null; close: () => void }) => ReactElement;

const ARGS: CompactArgs = { currency: 'usdt.trc20', ticker: 'USDT', network: 'TRC-20', address: 'TAlice0123456789abcdef' };
const alice: SessionSnapshot = { status: 'active', uid: 'IDALICE', email: 'a@x.test', deviceRegistered: false, bioUnlock: false };

let listeners: Map<string, Set<(payload: unknown) => void>>;
let session: SessionSnapshot;

function emit(event: string, payload: unknown) {
  act(() => listeners.get(event)?.forEach((fn) => fn(payload)));
}

beforeAll(async () => {
  const { i18n, registerDesktopTexts } = await import('../../shared/i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
  Page = (await import('./main')).CompactReceivePage;
}, 60_000);

beforeEach(() => {
  listeners = new Map();
  session = alice;
  setBridge({
    auth: { sessionState: async () => session },
    kv: { getItem: async () => null, setItem: async () => undefined, removeItem: async () => undefined },
    on: (event: string, fn: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(fn);
      return () => listeners.get(event)?.delete(fn);
    },
  } as unknown as DesktopBridge);
});
afterEach(() => cleanup());

const address = (root: HTMLElement) => root.querySelector('[data-e2e="compact-address"]');

describe('compact receive page', () => {
  it.each([
    ['a sign-out', { ...alice, status: 'none', uid: undefined, email: undefined }],
    ['a lock', { ...alice, status: 'locked' }],
    ['another user', { ...alice, uid: 'IDBOB', email: 'b@x.test' }],
  ])('blanks itself and closes its window on %s', async (_, next) => {
    const close = vi.fn();
    const { container } = render(<Page args={ARGS} close={close} />);
    await settle();
    expect(address(container)).not.toBeNull();
    emit('session:changed', next);
    expect(address(container)).toBeNull();
    expect(container.textContent).not.toContain(ARGS.address);
    expect(container.querySelector('[data-e2e="compact-ended"]')).not.toBeNull();
    expect(close).toHaveBeenCalledTimes(1);
    emit('session:changed', next);
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('stays open for changes of the same signed-in session', async () => {
    const close = vi.fn();
    const { container } = render(<Page args={ARGS} close={close} />);
    await settle();
    emit('session:changed', { ...alice, deviceRegistered: true });
    emit('session:changed', { ...alice, status: 'pending_email' });
    expect(close).not.toHaveBeenCalled();
    expect(address(container)).not.toBeNull();
  });
});
