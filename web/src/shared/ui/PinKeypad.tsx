import { Icon } from './Icon';
import type { PinEntry } from './usePinEntry';
import { cx } from './cx';

export interface PinKeypadProps {
  entry: PinEntry;
  disabled?: boolean;
  className?: string;
}

const DIGITS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

export function PinKeypad({ entry, disabled = false, className }: PinKeypadProps) {
  return (
    <div role="group" aria-label="PIN" className={cx('ui-keypad', className)}>
      {DIGITS.map((d) => (
        <button key={d} type="button" className="ui-keypad__key" disabled={disabled} onClick={() => entry.push(d)}>
          {d}
        </button>
      ))}
      <span className="ui-keypad__gap" aria-hidden="true" />
      <button type="button" className="ui-keypad__key" disabled={disabled} onClick={() => entry.push('0')}>
        0
      </button>
      <button
        type="button"
        className="ui-keypad__key ui-keypad__key--fn"
        aria-label="Backspace"
        disabled={disabled}
        onClick={() => entry.pop()}
      >
        <Icon name="chevron-left" size={22} />
      </button>
    </div>
  );
}
