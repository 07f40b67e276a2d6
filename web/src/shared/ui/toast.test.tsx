// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n';
import { toast, type ToastInput } from './toast';
import { ToastHost } from './ToastHost';
import { Dialog } from './Dialog';
import { cleanup, click, render } from '../../test/render';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  toast.clear();
});

afterEach(() => {
  cleanup();
  toast.clear();
  vi.useRealTimers();
});

const titles = (root: ParentNode) => [...root.querySelectorAll('.ui-toast__title')].map((el) => el.textContent);

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

describe('toast store', () => {
  it('keeps the newest three, gives each an id, and tells subscribers at once and on change', () => {
    const seen: string[][] = [];
    const stop = toast.subscribe((list) => seen.push(list.map((t) => t.title)));
    const ids = ['one', 'two', 'three', 'four'].map((title) => toast.info(title));
    expect(new Set(ids).size).toBe(4);
    for (const id of ids) expect(id).toMatch(/^t[0-9a-z]+$/);
    expect(seen[0]).toEqual([]);
    expect(seen.at(-1)).toEqual(['two', 'three', 'four']);

    const before = seen.length;
    toast.dismiss(ids[0]!); // already pushed out: no change, no notification
    expect(seen.length).toBe(before);
    toast.dismiss(ids[2]!);
    expect(seen.at(-1)).toEqual(['two', 'four']);
    stop();
    toast.clear();
    expect(seen.at(-1)).toEqual(['two', 'four']);
  });

  it('records the type, the time and the message', () => {
    let last: readonly unknown[] = [];
    toast.subscribe((list) => (last = list));
    toast.warning('Careful', 'Second line');
    expect(last).toEqual([
      { id: expect.any(String), at: Date.parse('2026-03-01T10:00:00Z'), type: 'warning', title: 'Careful', message: 'Second line' },
    ]);
  });

  it('dismisses the toasts of one group only, and tells nobody when it has none', () => {
    const seen: string[][] = [];
    toast.subscribe((list) => seen.push(list.map((t) => t.title)));
    toast.show({ type: 'error', title: 'unknown send', group: 'send' });
    toast.info('copied');
    toast.show({ type: 'warning', title: 'changed', group: 'send' });
    toast.dismissGroup('send');
    expect(seen.at(-1)).toEqual(['copied']);
    const before = seen.length;
    toast.dismissGroup('send');
    toast.dismissGroup('convert');
    expect(seen.length).toBe(before);
  });
});

describe('ToastHost lifetimes', () => {
  it.each<[string, number, ToastInput]>([
    ['error', 3500, { type: 'error', title: 'x' }],
    ['warning', 3500, { type: 'warning', title: 'x' }],
    ['info', 2500, { type: 'info', title: 'x' }],
    ['success', 2500, { type: 'success', title: 'x' }],
    ['info with an action', 3500, { type: 'info', title: 'x', action: { label: 'Undo', onPress: () => {} } }],
    ['durationMs 8000', 8000, { type: 'info', title: 'x', durationMs: 8000 }],
    // About money: read in full before it goes, whatever its type or own time says.
    ['a money error', 6000, { type: 'error', title: 'x', money: true }],
    ['a money info', 6000, { type: 'info', title: 'x', money: true }],
    ['a money toast of 3 s', 6000, { type: 'warning', title: 'x', money: true, durationMs: 3000 }],
    ['a money toast of 8 s', 8000, { type: 'info', title: 'x', money: true, durationMs: 8000 }],
  ])('%s stays %i ms', (_name, life, input) => {
    const { container } = render(<ToastHost />);
    act(() => {
      toast.show(input);
    });
    advance(life - 1);
    expect(titles(container)).toEqual(['x']);
    advance(1);
    expect(titles(container)).toEqual([]);
  });

  it('counts from the creation time: later toasts do not extend earlier ones, and past ones go at once', () => {
    toast.info('early');
    vi.setSystemTime(Date.now() + 3000);
    toast.info('later');
    const { container } = render(<ToastHost />);
    advance(0);
    expect(titles(container)).toEqual(['later']);
    advance(1000);
    act(() => {
      toast.error('third');
    });
    advance(1499);
    expect(titles(container)).toEqual(['later', 'third']);
    advance(1);
    expect(titles(container)).toEqual(['third']);
  });

  it('holds every toast while hovered or focused, and counts on from where it was', () => {
    const { container } = render(<ToastHost />);
    act(() => {
      toast.show({ type: 'error', title: 'money', money: true, dismissible: true });
    });
    const region = container.querySelector('section')!;
    advance(5000);
    act(() => {
      region.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    });
    advance(20_000);
    expect(titles(container)).toEqual(['money']);
    // Shown while held: its own 2.5 s start when the hold ends.
    act(() => {
      toast.info('later');
    });
    act(() => {
      region.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }));
    });
    advance(999);
    expect(titles(container)).toEqual(['money', 'later']);
    advance(1);
    expect(titles(container)).toEqual(['later']);

    // The keyboard holds it too: the focus on its close button.
    act(() => {
      toast.show({ type: 'warning', title: 'focused', money: true, dismissible: true });
    });
    act(() => {
      container.querySelector<HTMLButtonElement>('.ui-toast__close:last-of-type')!.focus();
    });
    advance(60_000);
    expect(titles(container)).toEqual(['later', 'focused']);
    act(() => {
      (document.activeElement as HTMLElement).blur();
    });
    advance(5999);
    expect(titles(container)).toEqual(['focused']);
    advance(1);
    expect(titles(container)).toEqual([]);
  });

  it('is a polite labelled region; errors are alerts, others status', () => {
    const { container } = render(<ToastHost />);
    act(() => {
      toast.error('bad');
      toast.success('good');
    });
    const region = container.querySelector('section')!;
    expect(region.getAttribute('role')).toBe('region');
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.getAttribute('aria-label')).toBeTruthy();
    expect([...region.querySelectorAll('.ui-toast')].map((el) => el.getAttribute('role'))).toEqual(['alert', 'status']);
  });

  it('a click runs onPress and dismisses; the action skips onPress; the close button only dismisses', () => {
    const onPress = vi.fn();
    const action = vi.fn();
    const { container } = render(<ToastHost />);
    act(() => {
      toast.show({ type: 'info', title: 'a', onPress, action: { label: 'Go', onPress: action } });
      toast.show({ type: 'info', title: 'b', onPress, dismissible: true });
      toast.show({ type: 'info', title: 'c', onPress });
    });
    click(container.querySelector('.ui-toast__action')!);
    expect(action).toHaveBeenCalledTimes(1);
    expect(onPress).not.toHaveBeenCalled();
    expect(titles(container)).toEqual(['b', 'c']);

    click(container.querySelector('.ui-toast__close')!);
    expect(onPress).not.toHaveBeenCalled();
    expect(titles(container)).toEqual(['c']);

    click(container.querySelector('.ui-toast')!);
    expect(onPress).toHaveBeenCalledTimes(1);
    expect(titles(container)).toEqual([]);
  });
});

describe('ToastHost over modal dialogs', () => {
  // Everything outside an open modal dialog is inert: the region must sit inside the innermost one.
  function page(outer: boolean, inner: boolean, onClose = () => {}) {
    return (
      <>
        <ToastHost />
        <Dialog open={outer} onClose={onClose} title="Outer">
          <p>outer</p>
        </Dialog>
        <Dialog open={inner} onClose={onClose} title="Inner">
          <p>inner</p>
        </Dialog>
      </>
    );
  }

  it('moves into the innermost open dialog and back out, and stays usable there', () => {
    const onClose = vi.fn();
    const onPress = vi.fn();
    const { container, rerender } = render(page(false, false, onClose));
    const [outer, inner] = [...container.querySelectorAll('dialog')];
    const region = () => container.querySelector('section.ui-toasts')!;
    act(() => {
      toast.show({ type: 'info', title: 'copied', onPress, durationMs: 60_000 });
    });
    expect(outer!.contains(region())).toBe(false);

    rerender(page(true, false, onClose));
    expect(outer!.contains(region())).toBe(true);
    rerender(page(true, true, onClose));
    expect(inner!.contains(region())).toBe(true);
    expect(titles(container)).toEqual(['copied']);

    click(container.querySelector('.ui-toast')!);
    expect(onPress).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    expect(titles(container)).toEqual([]);

    rerender(page(true, false, onClose));
    expect(outer!.contains(region())).toBe(true);
    rerender(page(false, false, onClose));
    expect(outer!.contains(region()) || inner!.contains(region())).toBe(false);
    expect(region().getAttribute('aria-live')).toBe('polite');
  });
});
