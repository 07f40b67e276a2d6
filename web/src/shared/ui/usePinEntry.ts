import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';

export interface PinEntry {
  value: string;
  length: number;
  push(digit: string): void;
  pop(): void;
  reset(): void;
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA';
}

// A PIN typed on the keypad or the keyboard. While mounted, digits and Backspace pressed anywhere
// outside a text input go into the PIN; keys with a modifier are left to the shortcuts.
export function usePinEntry(length = 6): PinEntry {
  const [value, setValue] = useState('');
  const lengthRef = useRef(length);
  lengthRef.current = length;

  const push = useCallback((digit: string) => {
    if (!/^[0-9]$/.test(digit)) return;
    setValue((v) => (v.length < lengthRef.current ? v + digit : v));
  }, []);
  const pop = useCallback(() => setValue((v) => v.slice(0, -1)), []);
  const reset = useCallback(() => setValue(''), []);

  // Listening from the commit, not after paint: a digit typed the moment a new entry shows is kept.
  useLayoutEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return;
      if (typingTarget(event.target)) return;
      if (/^[0-9]$/.test(event.key)) {
        event.preventDefault();
        push(event.key);
      } else if (event.key === 'Backspace') {
        event.preventDefault();
        pop();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [push, pop]);

  return useMemo(() => ({ value, length, push, pop, reset }), [value, length, push, pop, reset]);
}
