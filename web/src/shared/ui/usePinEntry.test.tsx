// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { usePinEntry, type PinEntry } from './usePinEntry';
import { PinKeypad } from './PinKeypad';
import { cleanup, click, keyDown, render } from '../../test/render';

afterEach(cleanup);

function setup(length?: number, disabled = false) {
  const entry: { current: PinEntry | null } = { current: null };
  function Harness() {
    const pin = usePinEntry(length);
    entry.current = pin;
    return (
      <>
        <input aria-label="other" />
        <PinKeypad entry={pin} disabled={disabled} />
      </>
    );
  }
  const rendered = render(<Harness />);
  const key = (label: string) =>
    [...rendered.container.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === label)!;
  return { ...rendered, entry, key };
}

describe('usePinEntry', () => {
  it('pushes single digits up to the length, pops and resets', () => {
    const { entry } = setup(4);
    act(() => {
      for (const d of ['1', 'a', '12', '', '2', '3', '4', '5']) entry.current!.push(d);
    });
    expect(entry.current!.value).toBe('1234');
    act(() => entry.current!.pop());
    expect(entry.current!.value).toBe('123');
    act(() => entry.current!.reset());
    expect(entry.current!.value).toBe('');
    act(() => entry.current!.pop());
    expect(entry.current!.value).toBe('');
  });

  it('takes digits and Backspace from the window, but not from inputs or with a modifier', () => {
    const { entry, container } = setup();
    keyDown(document.body, '4');
    keyDown(window, '2');
    keyDown(document.body, 'x');
    expect(entry.current!.value).toBe('42');
    keyDown(container.querySelector('input')!, '7');
    keyDown(document.body, '1', { ctrlKey: true });
    expect(entry.current!.value).toBe('42');
    keyDown(document.body, 'Backspace');
    expect(entry.current!.value).toBe('4');
  });

  it('stops listening when unmounted', () => {
    const { entry, unmount } = setup();
    unmount();
    keyDown(document.body, '1');
    expect(entry.current!.value).toBe('');
  });
});

describe('PinKeypad', () => {
  it('is the PIN group of ten digits and Backspace', () => {
    const { container, entry, key } = setup();
    expect(container.querySelector('[role="group"]')!.getAttribute('aria-label')).toBe('PIN');
    for (const d of ['1', '0', '9']) click(key(d));
    expect(entry.current!.value).toBe('109');
    click(key('Backspace'));
    expect(entry.current!.value).toBe('10');
  });

  it('disabled keys do nothing', () => {
    const { entry, key } = setup(6, true);
    click(key('5'));
    expect(key('5').disabled).toBe(true);
    expect(entry.current!.value).toBe('');
  });
});
