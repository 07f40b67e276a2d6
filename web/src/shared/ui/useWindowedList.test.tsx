// @vitest-environment jsdom
// A long table drawn only in view of its scrolling area: few rows drawn, arrow keys move the
// focus from row to row (skipping headers) and scroll it into view, and a focused row stays
// drawn when the area scrolls away from it.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { stubLayout } from '../../test/layout';
import { cleanup, keyDown, render } from '../../test/render';
import { SpacerRow, useWindowedList } from './useWindowedList';

const ROW_PX = 40;
const VIEW_PX = 400;

let restore: () => void;
beforeEach(() => {
  restore = stubLayout(ROW_PX, VIEW_PX);
});
afterEach(() => {
  cleanup();
  restore();
});

// Every tenth entry is a header, the others focusable rows.
function Table({ count }: { count: number }) {
  const list = useWindowedList({ count, estimate: () => ROW_PX, getKey: (i) => i, focusable: (i) => i % 10 !== 0 });
  return (
    <div data-area="" style={{ overflowY: 'auto' }}>
      <table>
        <tbody ref={list.listRef} onKeyDown={list.onKeyDown} onFocus={list.onFocus} onBlur={list.onBlur}>
          <SpacerRow height={list.before} columns={1} />
          {list.entries.map(({ index }) =>
            index % 10 === 0 ? (
              <tr key={index} data-index={index} ref={list.measure}>
                <th>header {index}</th>
              </tr>
            ) : (
              <tr key={index} data-index={index} ref={list.measure} tabIndex={0} data-row="">
                <td>row {index}</td>
              </tr>
            ),
          )}
          <SpacerRow height={list.after} columns={1} />
        </tbody>
      </table>
    </div>
  );
}

const drawn = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>('tr[data-index]')].map((tr) => Number(tr.dataset.index));
const row = (root: HTMLElement, index: number) => root.querySelector<HTMLElement>(`tr[data-index="${index}"]`);

function scrollTo(area: HTMLElement, top: number) {
  act(() => {
    // jsdom keeps no scroll position of its own, and the list moves up as the area scrolls.
    Object.defineProperty(area, 'scrollTop', { configurable: true, value: top });
    area.querySelector('tbody')!.getBoundingClientRect = () => ({ top: -top }) as DOMRect;
    area.dispatchEvent(new Event('scroll'));
  });
}

describe('useWindowedList', () => {
  it('draws the rows in view and a few beyond, with the rest as space', () => {
    const { container } = render(<Table count={10_000} />);
    const shown = drawn(container);
    expect(shown[0]).toBe(0);
    expect(shown.length).toBeGreaterThanOrEqual(VIEW_PX / ROW_PX);
    expect(shown.length).toBeLessThan(40);
    const spacer = container.querySelector<HTMLElement>('.ui-spacer-row td');
    expect(spacer?.style.height).toBe(`${(10_000 - shown.length) * ROW_PX}px`);

    const area = container.querySelector<HTMLElement>('[data-area]')!;
    scrollTo(area, 5000 * ROW_PX);
    expect(drawn(container)).toContain(5000);
    expect(drawn(container)).not.toContain(0);
  });

  it('moves the focus with the arrow keys past headers, and keeps the focused row drawn', () => {
    const { container } = render(<Table count={10_000} />);
    act(() => row(container, 8)!.focus());
    keyDown(row(container, 8)!, 'ArrowDown');
    expect(document.activeElement).toBe(row(container, 9));
    keyDown(row(container, 9)!, 'ArrowDown');
    // Entry 10 is a header: the focus goes on to row 11.
    expect(document.activeElement).toBe(row(container, 11));
    keyDown(row(container, 11)!, 'ArrowUp');
    expect(document.activeElement).toBe(row(container, 9));

    const area = container.querySelector<HTMLElement>('[data-area]')!;
    scrollTo(area, 3000 * ROW_PX);
    expect(drawn(container)).toContain(9);
    expect(document.activeElement).toBe(row(container, 9));
    expect(drawn(container)).toContain(3000);
  });

  it('brings the next row into view when the keys reach the edge of what is drawn', () => {
    const { container } = render(<Table count={200} />);
    const last = Math.max(...drawn(container));
    act(() => row(container, last)!.focus());
    keyDown(row(container, last)!, 'ArrowDown');
    const next = last + 1 === 10 * Math.ceil((last + 1) / 10) ? last + 2 : last + 1;
    expect(document.activeElement).toBe(row(container, next));
    expect(drawn(container)).toContain(next);
  });
});
