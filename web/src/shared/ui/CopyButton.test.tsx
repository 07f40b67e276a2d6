// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopBridge } from '../../bridge/types';
import { cleanup, click, render } from '../../test/render';

// Module state (bridge, preference cache, toasts) is fresh for every test.
async function load(kv: Record<string, string> = {}, overrides: { copy?: () => Promise<unknown>; openExternal?: () => Promise<unknown> } = {}) {
  vi.resetModules();
  const store = new Map(Object.entries(kv));
  const writes: [string, string][] = [];
  const bridge = {
    kv: {
      getItem: vi.fn(async (key: string) => store.get(key) ?? null),
      setItem: vi.fn(async (key: string, value: string) => {
        writes.push([key, value]);
        store.set(key, value);
      }),
      removeItem: vi.fn(async () => {}),
    },
    clipboard: { copy: vi.fn(overrides.copy ?? (async () => null)), read: vi.fn() },
    shell: { openExternal: vi.fn(overrides.openExternal ?? (async () => null)) },
  };
  const { setBridge } = await import('../../bridge/registry');
  setBridge(bridge as unknown as DesktopBridge);
  const { i18n, registerDesktopTexts } = await import('../i18n');
  await i18n.changeLanguage('en-EN');
  await registerDesktopTexts();
  const ui = await import('./index');
  const seen: { type: string; title: string; message?: string; icon?: string }[][] = [];
  ui.toast.subscribe((list) => seen.push([...list]));
  return { bridge, writes, ui, toasts: () => seen.at(-1) ?? [] };
}

const settle = () => act(async () => {});

// The first import of the module graph (and its text bundles) is slow on a busy machine.
beforeAll(async () => {
  await load();
}, 60_000);
beforeEach(() => vi.useRealTimers());
afterEach(cleanup);

describe('desktop preferences', () => {
  it.each([
    [undefined, 60],
    ['{"clipboardClearS":30}', 30],
    ['{"clipboardClearS":0}', 0],
    ['not json', 60],
    ['[1]', 60],
    ['{"clipboardClearS":-5}', 60],
    ['{"clipboardClearS":"30"}', 60],
  ])('stored %s gives clipboardClearS %s', async (stored, seconds) => {
    const { ui } = await load(stored === undefined ? {} : { 'desktop.prefs': stored });
    expect(ui.getDesktopPrefs().clipboardClearS).toBe(60);
    await ui.loadDesktopPrefs();
    expect(ui.getDesktopPrefs().clipboardClearS).toBe(seconds);
  });

  it('a read failure gives the defaults; an update writes the whole object and ignores a write failure', async () => {
    const { ui, bridge, writes } = await load({ 'desktop.prefs': '{"clipboardClearS":30,"other":1}' });
    bridge.kv.getItem.mockRejectedValueOnce(new Error('kv: unavailable'));
    await ui.loadDesktopPrefs();
    expect(ui.getDesktopPrefs()).toEqual({ clipboardClearS: 60 });
    bridge.kv.setItem.mockRejectedValueOnce(new Error('kv: unavailable'));
    ui.updateDesktopPrefs({ clipboardClearS: 120 });
    await settle();
    expect(ui.getDesktopPrefs()).toEqual({ clipboardClearS: 120 });
    ui.updateDesktopPrefs({ clipboardClearS: 0 });
    await settle();
    expect(bridge.kv.setItem).toHaveBeenCalledTimes(2);
    expect(writes.map(([k, v]) => [k, JSON.parse(v)])).toEqual([['desktop.prefs', { clipboardClearS: 0 }]]);
  });

  it('a change made before the first read finishes is not undone by it', async () => {
    const { ui } = await load({ 'desktop.prefs': '{"clipboardClearS":30}' });
    const reading = ui.loadDesktopPrefs();
    ui.updateDesktopPrefs({ clipboardClearS: 120 });
    await reading;
    expect(ui.getDesktopPrefs().clipboardClearS).toBe(120);
  });
});

describe('CopyButton', () => {
  it('copies through the core with the preferred delay, shows Copied for 2 s and a toast with the delay', async () => {
    const { ui, bridge, toasts } = await load({ 'desktop.prefs': '{"clipboardClearS":30}' });
    const { container } = render(<ui.CopyButton text="TQn9Y2kh" label="Copy address" />);
    await settle();
    vi.useFakeTimers();
    click(container.querySelector('button')!);
    await settle();
    expect(bridge.clipboard.copy).toHaveBeenCalledWith('TQn9Y2kh', { clearAfterS: 30 });
    expect(container.textContent).toBe('Copied');
    expect(toasts()).toMatchObject([
      { type: 'success', title: 'Copied', icon: 'copy', message: 'Copied — cleared from clipboard in 30\u00a0s' },
    ]);
    act(() => {
      vi.advanceTimersByTime(1999);
    });
    expect(container.textContent).toBe('Copied');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(container.textContent).toBe('Copy address');
  });

  it('an explicit clearAfterS of 0 wins and the toast has no delay line; toast={false} shows none', async () => {
    const { ui, bridge, toasts } = await load();
    const { container } = render(
      <>
        <ui.CopyButton text="a" label="one" clearAfterS={0} />
        <ui.CopyButton text="b" label="two" toast={false} />
      </>,
    );
    const [one, two] = [...container.querySelectorAll('button')];
    click(one!);
    await settle();
    expect(bridge.clipboard.copy).toHaveBeenLastCalledWith('a', { clearAfterS: 0 });
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]!.message).toBeUndefined();
    click(two!);
    await settle();
    expect(bridge.clipboard.copy).toHaveBeenLastCalledWith('b', { clearAfterS: 60 });
    expect(toasts()).toHaveLength(1);
  });

  // [props, name before the copy, name while copied]; the name is aria-label, else the text shown.
  it.each([
    [{}, 'Copy', 'Copied'],
    [{ 'aria-label': 'Copy · TXID' }, 'Copy · TXID', 'Copied'],
    [{ 'aria-label': 'Copy address', copiedLabel: '' }, 'Copy address', 'Copy address'],
    [{ label: 'Copy' }, 'Copy', 'Copied'],
  ])('with %o it is named %s, then %s', async (props, before, after) => {
    const { ui } = await load();
    const { container } = render(<ui.CopyButton text="a" toast={false} {...props} />);
    const button = container.querySelector('button')!;
    const name = () => button.getAttribute('aria-label') ?? button.textContent;
    expect(name()).toBe(before);
    click(button);
    await settle();
    expect(name()).toBe(after);
  });

  it('a failed copy shows the error toast and no Copied state', async () => {
    const { ui, toasts } = await load({}, { copy: async () => Promise.reject(new Error('clipboard: busy')) });
    const { container } = render(<ui.CopyButton text="a" label="Copy" />);
    click(container.querySelector('button')!);
    await settle();
    expect(container.textContent).toBe('Copy');
    expect(toasts()).toMatchObject([{ type: 'error', title: 'Error' }]);
  });
});

describe('openExternalLink', () => {
  it('asks the core and shows the failure text when it refuses', async () => {
    const { ui, bridge, toasts } = await load({}, { openExternal: async () => Promise.reject(new Error('open: host not allowed')) });
    expect(await ui.openExternalLink('https://evil.example/', 'Could not open the link')).toBe(false);
    expect(bridge.shell.openExternal).toHaveBeenCalledWith('https://evil.example/');
    expect(toasts()).toMatchObject([{ type: 'error', title: 'Could not open the link' }]);
    bridge.shell.openExternal.mockResolvedValueOnce(null);
    expect(await ui.openExternalLink('https://vorlo.example/terms', 'x')).toBe(true);
    expect(toasts()).toHaveLength(1);
  });
});
