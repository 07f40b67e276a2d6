import { useId, type ComponentProps, type ReactNode } from 'react';
import { cx } from './cx';

export interface FieldProps extends Omit<ComponentProps<'input'>, 'id'> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  lead?: ReactNode;
  tail?: ReactNode;
  mono?: boolean;
  id?: string;
}

// A labelled text input. An error replaces the hint, is announced, and marks the input invalid.
export function Field({ label, hint, error, lead, tail, mono = false, id, className, ...rest }: FieldProps) {
  const generated = useId();
  const inputId = id ?? `fld-${generated.replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const hasError = error != null && error !== false && error !== '';
  const hasHint = !hasError && hint != null && hint !== false && hint !== '';
  const noteId = `${inputId}-note`;
  return (
    <div className={cx('ui-field', hasError && 'ui-field--error', rest.disabled && 'ui-field--disabled', className)}>
      {label != null && (
        <label className="ui-field__label" htmlFor={inputId}>
          {label}
        </label>
      )}
      <div className="ui-field__control">
        {lead != null && <span className="ui-field__lead">{lead}</span>}
        <input
          {...rest}
          id={inputId}
          className={cx('ui-field__input', mono && 'ui-mono')}
          aria-invalid={hasError || undefined}
          aria-describedby={hasError || hasHint ? noteId : undefined}
        />
        {tail != null && <span className="ui-field__tail">{tail}</span>}
      </div>
      {hasError ? (
        <p id={noteId} className="ui-field__error" role="alert">
          {error}
        </p>
      ) : hasHint ? (
        <p id={noteId} className="ui-field__hint">
          {hint}
        </p>
      ) : null}
    </div>
  );
}
