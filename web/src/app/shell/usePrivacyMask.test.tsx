// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../store';
import { usePrivacyMask, PRIVACY_MASK_MS } from './usePrivacyMask';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Mask() {
  usePrivacyMask();
  return null;
}

let root: Root;
let store: AppStore;

beforeEach(() => {
  vi.useFakeTimers();
  store = createAppStore();
  root = createRoot(document.createElement('div'));
  act(() => root.render(createElement(Provider, { store, children: createElement(Mask) })));
});

afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

const fire = (name: string) => act(() => void window.dispatchEvent(new Event(name)));
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('privacy mask', () => {
  it('hides the balances two minutes after the window lost focus', () => {
    fire('blur');
    advance(PRIVACY_MASK_MS - 1);
    expect(store.getState().preferences.hideBalances).toBe(false);
    advance(1);
    expect(store.getState().preferences.hideBalances).toBe(true);
  });

  it('does not fire when the window regains focus in time, and a new blur restarts the wait', () => {
    fire('blur');
    advance(PRIVACY_MASK_MS - 1000);
    fire('focus');
    advance(PRIVACY_MASK_MS);
    expect(store.getState().preferences.hideBalances).toBe(false);
    fire('blur');
    advance(60_000);
    fire('blur');
    advance(PRIVACY_MASK_MS - 1);
    expect(store.getState().preferences.hideBalances).toBe(false);
    advance(1);
    expect(store.getState().preferences.hideBalances).toBe(true);
  });
});
