// A long list drawn only where it is in view of the page's scrolling area (the shell's content),
// whatever else scrolls with it above. The entry that holds focus stays drawn while it scrolls
// away, and arrow keys move the focus from entry to entry, scrolling the next one into view.
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { defaultRangeExtractor, useVirtualizer, type Range, type VirtualItem } from '@tanstack/react-virtual';

export interface WindowedListOptions {
  count: number;
  // The usual height of an entry in px; each drawn entry is measured.
  estimate: (index: number) => number;
  getKey: (index: number) => string | number;
  // Entries the arrow keys move between (all when absent).
  focusable?: (index: number) => boolean;
  // Entries drawn beyond the view on each side.
  overscan?: number;
}

export interface WindowedList {
  // The list's own element (the table body or list); entries are placed within it.
  listRef: (element: HTMLElement | null) => void;
  entries: VirtualItem[];
  // Space before the first and after the last drawn entry.
  before: number;
  after: number;
  // Each drawn entry's element, for its height, with data-index set to its index.
  measure: (element: Element | null) => void;
  // Handlers for the list's element.
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
  onFocus: (event: FocusEvent<HTMLElement>) => void;
  onBlur: (event: FocusEvent<HTMLElement>) => void;
}

function scrollParent(element: HTMLElement | null): HTMLElement | null {
  for (let el = element?.parentElement ?? null; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

const indexOf = (target: EventTarget | null): number | null => {
  const el = target instanceof Element ? target.closest<HTMLElement>('[data-index]') : null;
  const n = el ? Number(el.dataset.index) : NaN;
  return Number.isInteger(n) ? n : null;
};

export function useWindowedList({ count, estimate, getKey, focusable, overscan = 10 }: WindowedListOptions): WindowedList {
  const [list, setList] = useState<HTMLElement | null>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const [focused, setFocused] = useState<number | null>(null);
  const pendingFocus = useRef<number | null>(null);

  // Where the list starts within the scrolling area; what stands above it may change height.
  useLayoutEffect(() => {
    if (!list) return;
    const area = scrollParent(list);
    if (area !== scroller) setScroller(area);
    if (!area) return;
    const top = list.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    if (Math.abs(top - margin) >= 1) setMargin(top);
  });

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (focused === null || focused >= range.count || indexes.includes(focused)) return indexes;
      return [...indexes, focused].sort((a, b) => a - b);
    },
    [focused],
  );

  const virtualizer = useVirtualizer({
    count,
    estimateSize: estimate,
    getItemKey: getKey,
    getScrollElement: () => scroller,
    // Until the scrolling area is known: a window's height, so the first frame has its rows.
    initialRect: { width: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight },
    scrollMargin: margin,
    overscan,
    rangeExtractor,
  });

  const entries = virtualizer.getVirtualItems();
  const before = entries.length > 0 ? entries[0]!.start - margin : 0;
  const after = entries.length > 0 ? Math.max(0, virtualizer.getTotalSize() - (entries.at(-1)!.end - margin)) : 0;

  // The entry the keys moved to gets the focus once it is drawn.
  useLayoutEffect(() => {
    const index = pendingFocus.current;
    if (index === null || !list) return;
    const el = list.querySelector<HTMLElement>(`[data-index="${index}"]`);
    if (el) {
      pendingFocus.current = null;
      el.focus({ preventScroll: true });
    }
  });

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
      const from = indexOf(event.target);
      if (from === null || event.target !== list?.querySelector(`[data-index="${from}"]`)) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      let next = from + step;
      while (next >= 0 && next < count && focusable && !focusable(next)) next += step;
      if (next < 0 || next >= count) return;
      event.preventDefault();
      pendingFocus.current = next;
      setFocused(next);
      virtualizer.scrollToIndex(next, { align: 'auto' });
    },
    [count, focusable, list, virtualizer],
  );

  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => setFocused(indexOf(event.target)), []);
  const onBlur = useCallback((event: FocusEvent<HTMLElement>) => {
    if (!(event.relatedTarget instanceof Node) || !event.currentTarget.contains(event.relatedTarget)) setFocused(null);
  }, []);

  return { listRef: setList, entries, before, after, measure: virtualizer.measureElement, onKeyDown, onFocus, onBlur };
}

// The space of the entries not drawn, above or below the drawn ones of a table.
export function SpacerRow({ height, columns }: { height: number; columns: number }) {
  if (height <= 0) return null;
  return (
    <tr className="ui-spacer-row" aria-hidden="true">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}
