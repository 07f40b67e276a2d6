import { useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';

export interface PinDotsProps {
  length?: number;
  filled: number;
  shake?: boolean;
  label?: string;
  // Takes the focus when mounted: the PIN is typed while the dots have it (focusable from script only).
  autoFocus?: boolean;
  className?: string;
}

// With a label the dots are the PIN entry as assistive technology sees it: the label and how many
// digits are in ("Enter your PIN · 3 of 6").
export function PinDots({ length = 6, filled, shake = false, label, autoFocus = false, className }: PinDotsProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);

  // In the commit, so that a screen's own focus handling after it sees the entry focused.
  useLayoutEffect(() => {
    if (autoFocus) ref.current?.focus({ preventScroll: true });
  }, [autoFocus]);

  const name = label ? `${label} · ${t('a11y.pinProgress', { filled: Math.min(filled, length), length })}` : undefined;
  return (
    <div
      ref={ref}
      className={cx('ui-pindots', shake && 'ui-pindots--shake', className)}
      role="img"
      aria-label={name}
      aria-hidden={label ? undefined : true}
      tabIndex={autoFocus ? -1 : undefined}
    >
      {Array.from({ length }, (_, i) => (
        <span key={i} className={cx('ui-pindots__dot', i < filled && 'ui-pindots__dot--on')} />
      ))}
    </div>
  );
}
