import { useEffect, useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { cx } from './cx';

export interface OtpInputProps {
  length?: number;
  value: string;
  onChange: (value: string) => void;
  onComplete?: (code: string) => void;
  disabled?: boolean;
  autoFocus?: boolean;
  label: string;
  error?: boolean;
  className?: string;
}

export function otpDigits(text: string, length: number): string {
  return String(text ?? '')
    .replace(/\D/g, '')
    .slice(0, length);
}

// One box per digit of a one-time code. The boxes change only through keys and paste; a full code
// is reported once through onComplete until it is shortened again.
export function OtpInput({
  length = 6,
  value,
  onChange,
  onComplete,
  disabled = false,
  autoFocus = false,
  label,
  error = false,
  className,
}: OtpInputProps) {
  const digits = otpDigits(value, length);
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const completed = useRef<string | null>(null);
  const onCompleteRef = useRef(onComplete);
  onCompleteRef.current = onComplete;

  const focusBox = (i: number) => {
    const box = boxes.current[Math.min(Math.max(i, 0), length - 1)];
    box?.focus();
    box?.select();
  };
  const emit = (next: string) => onChange(otpDigits(next, length));

  useEffect(() => {
    if (digits.length < length) completed.current = null;
    else if (digits !== completed.current) {
      completed.current = digits;
      onCompleteRef.current?.(digits);
    }
  }, [digits, length]);

  // Focused in the commit, so keys typed the moment the entry shows land in it.
  useLayoutEffect(() => {
    if (autoFocus) focusBox(0);
    // Only the turn to true focuses; later renders leave the focus where the user put it.
  }, [autoFocus]);

  const typeDigit = (i: number, digit: string) => {
    emit(digits.slice(0, i) + digit + digits.slice(i + 1));
    focusBox(i + 1);
  };

  const pasteText = (text: string) => {
    const pasted = otpDigits(text, length);
    if (!pasted) return;
    emit(pasted);
    focusBox(pasted.length);
  };

  const onKeyDown = (i: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const { key } = event;
    if (/^[0-9]$/.test(key)) {
      event.preventDefault();
      typeDigit(i, key);
    } else if (key === 'Backspace') {
      event.preventDefault();
      if (i < digits.length) emit(digits.slice(0, i) + digits.slice(i + 1));
      else {
        emit(digits.slice(0, Math.max(0, i - 1)));
        focusBox(i - 1);
      }
    } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
      event.preventDefault();
      focusBox(key === 'ArrowLeft' ? i - 1 : i + 1);
    } else if (key.length === 1) {
      // Any other printable key would reach the box's text.
      event.preventDefault();
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    pasteText(event.clipboardData.getData('text'));
  };

  return (
    <div
      role="group"
      aria-label={label}
      className={cx('ui-otp', error && 'ui-otp--error', disabled && 'ui-otp--disabled', className)}
    >
      {Array.from({ length }, (_, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          className={cx('ui-otp__box', i < digits.length && 'ui-otp__box--filled')}
          type="text"
          inputMode="numeric"
          pattern="[0-9]*"
          maxLength={1}
          autoComplete={i === 0 ? 'one-time-code' : 'off'}
          aria-label={`${label} ${i + 1}/${length}`}
          aria-invalid={error || undefined}
          disabled={disabled}
          value={digits[i] ?? ''}
          onKeyDown={(event) => onKeyDown(i, event)}
          onPaste={onPaste}
          onFocus={(event) => event.currentTarget.select()}
          // Text that arrives without a key (an input method, the code autofill) is read as
          // typing of one digit, or as a paste of several.
          onChange={(event) => {
            const text = event.currentTarget.value;
            const found = text.replace(/\D/g, '');
            if (found.length > 1) pasteText(found);
            else if (found.length === 1) typeDigit(i, found);
          }}
        />
      ))}
    </div>
  );
}
