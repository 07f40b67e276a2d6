import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from './Icon';
import { cx } from './cx';
import { modalClosed, modalOpened } from './topLayer';

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  size?: 'sm' | 'md';
  children?: ReactNode;
  footer?: ReactNode;
  closeLabel?: string;
  // Outside clicks close the dialog (Escape always asks to close).
  dismissible?: boolean;
  // A submit is running: Escape, outside clicks and the close button do nothing until it ends.
  busy?: boolean;
  className?: string;
}

// Engines without the modal API (test documents) get the plain open attribute.
function showModal(dialog: HTMLDialogElement): void {
  try {
    dialog.showModal();
  } catch {
    dialog.setAttribute('open', '');
  }
}

function closeDialog(dialog: HTMLDialogElement): void {
  modalClosed(dialog);
  if (typeof dialog.close === 'function') dialog.close();
  else dialog.removeAttribute('open');
}

// What takes the focus when the dialog opens: an element marked autofocus, else the first field,
// else the title (focusable from script only), so that a screen reader starts at the dialog's top.
const FIRST_FIELD = ['input:not([type="hidden"])', 'select', 'textarea']
  .map((field) => `.ui-dialog__body ${field}:not(:disabled)`)
  .join(', ');

function initialFocus(dialog: HTMLDialogElement): HTMLElement | null {
  return (
    dialog.querySelector<HTMLElement>('[autofocus]') ??
    dialog.querySelector<HTMLElement>(FIRST_FIELD) ??
    dialog.querySelector<HTMLElement>('.ui-dialog__title')
  );
}

function dialogId(): string {
  let id = '';
  while (id.length < 6) id += Math.random().toString(36).slice(2);
  return `dlg-${id.slice(0, 6)}`;
}

// A modal dialog on the native dialog element; the body is rendered only while open.
export function Dialog({
  open,
  onClose,
  title,
  description,
  size = 'md',
  children,
  footer,
  closeLabel,
  dismissible = true,
  busy = false,
  className,
}: DialogProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDialogElement>(null);
  const [id] = useState(dialogId);
  const state = useRef({ open, busy, dismissible, onClose });
  state.current = { open, busy, dismissible, onClose };
  // A press that starts inside the panel and ends on the backdrop (text selection) is not a click outside.
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      showModal(dialog);
      // A field that asked for the focus while the dialog was still closed did not get it.
      initialFocus(dialog)?.focus({ preventScroll: true });
      modalOpened(dialog);
    } else if (!open && dialog.open) closeDialog(dialog);
  }, [open]);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const onCancel = (event: Event) => {
      event.preventDefault();
      if (!state.current.busy) state.current.onClose();
    };
    // A close the page did not ask for (a second Escape the engine refuses to cancel): keep the
    // element in step with the `open` property and ask the owner instead.
    const onNativeClose = () => {
      if (!state.current.open || dialog.open) return;
      showModal(dialog);
      modalOpened(dialog);
      if (!state.current.busy) state.current.onClose();
    };
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onNativeClose);
    return () => {
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onNativeClose);
    };
  }, []);

  useEffect(() => {
    const dialog = ref.current;
    return () => {
      if (dialog?.open) closeDialog(dialog);
      else if (dialog) modalClosed(dialog);
    };
  }, []);

  const onMouseDown = (event: MouseEvent<HTMLDialogElement>) => {
    pressedOnBackdrop.current = event.target === event.currentTarget;
  };
  const onClick = (event: MouseEvent<HTMLDialogElement>) => {
    const outside = event.target === event.currentTarget && pressedOnBackdrop.current;
    pressedOnBackdrop.current = false;
    if (outside && dismissible && !busy) onClose();
  };

  return (
    // Not a tab stop of its own: the keyboard moves between the controls inside.
    <dialog
      ref={ref}
      tabIndex={-1}
      className={cx('ui-dialog', `ui-dialog--${size}`, className)}
      aria-labelledby={`${id}-title`}
      aria-describedby={description != null ? `${id}-desc` : undefined}
      aria-busy={busy || undefined}
      onMouseDown={onMouseDown}
      onClick={onClick}
    >
      {open && (
        <div className="ui-dialog__panel">
          <header className="ui-dialog__head">
            <div className="ui-dialog__titles">
              <h2 id={`${id}-title`} className="ui-dialog__title" tabIndex={-1}>
                {title}
              </h2>
              {description != null && (
                <p id={`${id}-desc`} className="ui-dialog__desc">
                  {description}
                </p>
              )}
            </div>
            <button
              type="button"
              className="ui-dialog__close"
              aria-label={closeLabel ?? t('a11y.close')}
              disabled={busy}
              onClick={onClose}
            >
              <Icon name="x" size={18} />
            </button>
          </header>
          <div className="ui-dialog__body">{children}</div>
          {footer != null && <footer className="ui-dialog__foot">{footer}</footer>}
        </div>
      )}
    </dialog>
  );
}
