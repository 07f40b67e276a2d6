import { cx } from './cx';

export interface PinDotsProps {
  length?: number;
  filled: number;
  shake?: boolean;
  label?: string;
  className?: string;
}

export function PinDots({ length = 6, filled, shake = false, label, className }: PinDotsProps) {
  return (
    <div
      className={cx('ui-pindots', shake && 'ui-pindots--shake', className)}
      role="img"
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      {Array.from({ length }, (_, i) => (
        <span key={i} className={cx('ui-pindots__dot', i < filled && 'ui-pindots__dot--on')} />
      ))}
    </div>
  );
}
