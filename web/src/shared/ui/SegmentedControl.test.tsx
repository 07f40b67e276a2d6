// @vitest-environment jsdom
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { SegmentedControl } from './SegmentedControl';
import { Switch } from './Switch';
import { cleanup, click, keyDown, render } from '../../test/render';

afterEach(cleanup);

const OPTIONS = [
  { value: 'a', label: 'A' },
  { value: 'b', label: 'B', disabled: true },
  { value: 'c', label: 'C' },
  { value: 'd', label: 'D' },
];

function setup(initial: string) {
  function Harness() {
    const [value, setValue] = useState(initial);
    return <SegmentedControl ariaLabel="Range" options={OPTIONS} value={value} onChange={setValue} />;
  }
  const rendered = render(<Harness />);
  const radios = () => [...rendered.container.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
  const checked = () => radios().find((r) => r.getAttribute('aria-checked') === 'true')?.textContent;
  return { ...rendered, radios, checked };
}

describe('SegmentedControl', () => {
  it.each([
    ['a', 'ArrowRight', 'C'],
    ['c', 'ArrowLeft', 'A'],
    ['d', 'ArrowDown', 'A'],
    ['a', 'ArrowUp', 'D'],
  ])('from %s, %s selects %s, skipping the disabled option and wrapping', (start, key, expected) => {
    const { radios, checked } = setup(start);
    keyDown(radios()[0]!, key);
    expect(checked()).toBe(expected);
    expect(document.activeElement?.textContent).toBe(expected);
  });

  it('only the checked option is in the tab order; a disabled one cannot be clicked', () => {
    const { radios, checked } = setup('c');
    expect(radios().map((r) => r.tabIndex)).toEqual([-1, -1, 0, -1]);
    click(radios()[1]!);
    expect(checked()).toBe('C');
    click(radios()[3]!);
    expect(checked()).toBe('D');
  });
});

describe('Switch', () => {
  it('reports the opposite of its state', () => {
    const seen: boolean[] = [];
    const { container, rerender } = render(<Switch checked={false} onChange={(v) => seen.push(v)} ariaLabel="Hide" />);
    const button = container.querySelector('[role="switch"]')!;
    expect(button.getAttribute('aria-checked')).toBe('false');
    click(button);
    rerender(<Switch checked onChange={(v) => seen.push(v)} ariaLabel="Hide" />);
    click(button);
    expect(seen).toEqual([true, false]);
  });
});
