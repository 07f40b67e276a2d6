// Pieces the sign-in and PIN screens share.
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'react-redux';
import type { AppStore } from '../../../app/store';
import { Icon } from '../../../shared/ui/Icon';
import { PinDots } from '../../../shared/ui/PinDots';
import { PinKeypad } from '../../../shared/ui/PinKeypad';
import { usePinEntry } from '../../../shared/ui/usePinEntry';
import { cx } from '../../../shared/ui/cx';
import { type IconName } from '../../../shared/ui/icons';
import { PIN_LENGTH } from '../rules';
import '../auth.css';

// For reading the latest state after an answer, not for rendering.
export const useAuthStore = useStore.withTypes<AppStore>();

// False once the screen is gone, so a late answer does not act on a screen that was left.
export function useMounted() {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

export function PasswordToggle({ shown, onToggle, label }: { shown: boolean; onToggle: () => void; label?: string }) {
  const { t } = useTranslation();
  const name = label ?? (shown ? t('a11y.hidePassword') : t('a11y.showPassword'));
  return (
    <button
      type="button"
      className="ui-iconbtn auth-eye"
      aria-label={name}
      aria-pressed={shown}
      title={name}
      onClick={onToggle}
      data-e2e="password-toggle"
    >
      <Icon name={shown ? 'eye-off' : 'eye'} size={18} />
    </button>
  );
}

export type DiscTone = 'neutral' | 'green' | 'red' | 'amber';

export function StatusDisc({ icon, tone, spin = false }: { icon: IconName; tone: DiscTone; spin?: boolean }) {
  return (
    <span className={cx('auth-disc', `auth-disc--${tone}`)} aria-hidden="true">
      <Icon name={icon} size={28} className={spin ? 'ui-spin' : undefined} />
    </span>
  );
}

export function ScreenHead({ title, lead, children }: { title: ReactNode; lead?: ReactNode; children?: ReactNode }) {
  return (
    <header className="auth-head">
      {children}
      <h1 className="auth-title">{title}</h1>
      {lead != null && <p className="auth-lead">{lead}</p>}
    </header>
  );
}

interface PinPadProps {
  // Called with the six digits once they are complete and no request runs; the entry clears.
  onComplete(pin: string): void;
  disabled?: boolean;
  shake?: boolean;
  hint: ReactNode;
}

// Dots, keypad and keyboard entry of a 6-digit PIN. A new `key` starts a fresh entry.
export function PinPad({ onComplete, disabled = false, shake = false, hint }: PinPadProps) {
  const { t } = useTranslation();
  const entry = usePinEntry(PIN_LENGTH);
  const complete = useRef(onComplete);
  complete.current = onComplete;
  const blocked = useRef(disabled);
  blocked.current = disabled;
  const { value, reset } = entry;

  useEffect(() => {
    if (value.length < PIN_LENGTH) return;
    reset();
    if (!blocked.current) complete.current(value);
  }, [value, reset]);

  return (
    <div className="auth-pin">
      {/* The rejected PIN stays on the dots while they shake, until typing starts again. */}
      <PinDots
        length={PIN_LENGTH}
        filled={shake && value.length === 0 ? PIN_LENGTH : value.length}
        shake={shake}
        label={t('pin.unlock.title')}
        autoFocus
      />
      <PinKeypad entry={entry} disabled={disabled} />
      <p className="auth-pin__hint" aria-live="polite" data-e2e="pin-hint">
        {hint}
      </p>
    </div>
  );
}
