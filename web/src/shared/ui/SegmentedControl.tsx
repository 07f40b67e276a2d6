import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { cx } from './cx';

export interface SegmentOption<T extends string> {
  value: T;
  label: ReactNode;
  disabled?: boolean;
}

export interface SegmentedControlProps<T extends string> {
  options: readonly SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
  ariaLabel?: string;
  className?: string;
}

const NEXT_KEYS: Record<string, 1 | -1> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

// A radio group drawn as one row of segments; arrows move the choice, skipping disabled ones.
export function SegmentedControl<T extends string>({ options, value, onChange, ariaLabel, className }: SegmentedControlProps<T>) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const checkedIndex = options.findIndex((o) => o.value === value);
  // Without a checked option the first enabled one takes the tab stop, so the group stays reachable.
  const tabIndex = checkedIndex >= 0 ? checkedIndex : options.findIndex((o) => !o.disabled);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const step = NEXT_KEYS[event.key];
    if (!step || options.length === 0) return;
    event.preventDefault();
    const start = checkedIndex >= 0 ? checkedIndex : step > 0 ? -1 : 0;
    for (let n = 1; n <= options.length; n++) {
      const i = (((start + step * n) % options.length) + options.length) % options.length;
      const option = options[i]!;
      if (option.disabled) continue;
      if (option.value !== value) onChange(option.value);
      refs.current[i]?.focus();
      return;
    }
  }

  return (
    <div role="radiogroup" aria-label={ariaLabel} className={cx('ui-seg', className)} onKeyDown={onKeyDown}>
      {options.map((option, i) => {
        const checked = i === checkedIndex;
        return (
          <button
            key={option.value}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={i === tabIndex ? 0 : -1}
            disabled={option.disabled}
            className={cx('ui-seg__opt', checked && 'ui-seg__opt--on')}
            onClick={() => {
              if (!option.disabled && option.value !== value) onChange(option.value);
            }}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
