// @vitest-environment jsdom
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OtpInput } from './OtpInput';
import { cleanup, keyDown, paste, render } from '../../test/render';

afterEach(cleanup);

function setup(initial = '') {
  const changes: string[] = [];
  const onComplete = vi.fn();
  function Harness() {
    const [value, setValue] = useState(initial);
    return (
      <OtpInput
        label="Code"
        value={value}
        onChange={(next) => {
          changes.push(next);
          setValue(next);
        }}
        onComplete={onComplete}
      />
    );
  }
  const rendered = render(<Harness />);
  const boxes = [...rendered.container.querySelectorAll('input')];
  const shown = () => boxes.map((b) => b.value || '_').join('');
  const focused = () => boxes.indexOf(document.activeElement as HTMLInputElement);
  return { ...rendered, boxes, shown, focused, changes, onComplete };
}

describe('OtpInput', () => {
  it('labels each box, offers the code autofill on the first only, and shows only digits of the value', () => {
    const { boxes, shown } = setup('1a2-3');
    expect(boxes.map((b) => b.getAttribute('aria-label'))).toEqual(['Code 1/6', 'Code 2/6', 'Code 3/6', 'Code 4/6', 'Code 5/6', 'Code 6/6']);
    expect(boxes.map((b) => b.autocomplete)).toEqual(['one-time-code', 'off', 'off', 'off', 'off', 'off']);
    expect(shown()).toBe('123___');
  });

  it.each<[string, string, number, string, string, number]>([
    // name, start, box, key, value after, focus after
    ['a digit in an empty box beyond the end appends', '12', 4, '9', '129', 5],
    ['a digit in a filled box replaces it', '1234', 1, '9', '1934', 2],
    ['a digit in the last box keeps the focus there', '12345', 5, '7', '123457', 5],
    ['Backspace on a digit removes it and stays', '1234', 1, 'Backspace', '134', 1],
    ['Backspace on the empty box after the digits removes the last one', '123', 3, 'Backspace', '12', 2],
    ['Backspace in the first empty box stays at 0', '', 0, 'Backspace', '', 0],
    ['ArrowLeft moves the focus only', '123', 2, 'ArrowLeft', '123', 1],
    ['ArrowRight moves the focus only', '123', 5, 'ArrowRight', '123', 5],
    ['a letter does nothing', '12', 2, 'x', '12', 2],
  ])('%s', (_name, start, box, key, after, focus) => {
    const { boxes, shown, focused, changes } = setup(start);
    boxes[box]!.focus();
    const event = keyDown(boxes[box]!, key);
    expect(shown().replace(/_/g, '')).toBe(after);
    expect(focused()).toBe(focus);
    expect(event.defaultPrevented).toBe(true);
    for (const change of changes) expect(change).toMatch(/^\d{0,6}$/);
  });

  it('leaves Tab and modified keys (the paste shortcut) to the browser', () => {
    const { boxes } = setup('12');
    expect(keyDown(boxes[2]!, 'Tab').defaultPrevented).toBe(false);
    expect(keyDown(boxes[2]!, 'v', { ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it('a paste of 12-34 56 fills all six boxes and completes once; retyping a deleted digit completes again', () => {
    const { boxes, shown, focused, onComplete, changes } = setup();
    boxes[2]!.focus();
    paste(boxes[2]!, '12-34 56');
    expect(shown()).toBe('123456');
    expect(changes).toEqual(['123456']);
    expect(focused()).toBe(5);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onComplete).toHaveBeenLastCalledWith('123456');

    keyDown(boxes[5]!, 'Backspace');
    expect(shown()).toBe('12345_');
    keyDown(boxes[5]!, '6');
    expect(onComplete).toHaveBeenCalledTimes(2);

    // The same full code again without shortening does not complete again.
    keyDown(boxes[5]!, '6');
    expect(onComplete).toHaveBeenCalledTimes(2);
    // A different full code does.
    keyDown(boxes[0]!, '9');
    expect(onComplete).toHaveBeenCalledTimes(3);
    expect(onComplete).toHaveBeenLastCalledWith('923456');
  });

  it.each([
    ['cuts a long paste to the length', '9876543210', '987654', 5],
    ['moves the focus to the box after a short paste', '4 2', '42____', 2],
    ['ignores a paste without digits', 'abc-', '12____', 1],
  ])('paste %s', (_name, text, after, focus) => {
    const { boxes, shown, focused } = setup('12');
    boxes[1]!.focus();
    paste(boxes[1]!, text);
    expect(shown()).toBe(after);
    expect(focused()).toBe(focus);
  });

  it('focuses the first box when autoFocus turns true and marks an error', () => {
    const props = { label: 'Code', value: '', onChange: () => {} };
    const { container, rerender } = render(<OtpInput {...props} />);
    expect(document.activeElement).toBe(document.body);
    rerender(<OtpInput {...props} autoFocus error />);
    expect(document.activeElement).toBe(container.querySelector('input'));
    expect(container.querySelector('[role="group"]')!.className).toContain('ui-otp--error');
  });
});
