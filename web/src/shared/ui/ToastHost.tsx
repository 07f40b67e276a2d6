import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Icon } from './Icon';
import { toast, toastLifetimeMs, TOAST_ICON, TOAST_TONE, type Toast } from './toast';
import { cx } from './cx';
import { innermostModal, onTopLayerChange } from './topLayer';

// While a modal dialog is open, everything outside it is inert: the region then lives inside the
// innermost open dialog, and as a manual popover it is raised above that dialog's panel and
// backdrop, so a toast shown over a dialog can be read, clicked and reached by the keyboard.
function raise(el: HTMLElement | null): void {
  if (!el || typeof el.showPopover !== 'function') return;
  try {
    if (el.matches(':popover-open')) el.hidePopover();
    el.showPopover();
  } catch {
    // Not connected: it stays where it is.
  }
}

function ToastItem({ item }: { item: Toast }) {
  const { t } = useTranslation();
  const clamp = item.messageLines && item.messageLines > 0 ? item.messageLines : undefined;
  return (
    <div
      role={item.type === 'error' ? 'alert' : 'status'}
      className={cx('ui-toast', `ui-toast--${item.type}`, item.onPress && 'ui-toast--pressable')}
      data-e2e="toast"
      data-type={item.type}
      onClick={() => {
        item.onPress?.();
        toast.dismiss(item.id);
      }}
    >
      <span className={cx('ui-toast__disc', `ui-tone--${item.tone ?? TOAST_TONE[item.type]}`)} aria-hidden="true">
        <Icon name={item.icon ?? TOAST_ICON[item.type]} size={16} />
      </span>
      <div className="ui-toast__text">
        <p className="ui-toast__title">{item.title}</p>
        {item.message && (
          <p
            className={cx('ui-toast__message', clamp !== undefined && 'ui-clamp')}
            style={clamp ? { WebkitLineClamp: clamp } : undefined}
          >
            {item.message}
          </p>
        )}
      </div>
      {item.action && (
        <button
          type="button"
          className="ui-toast__action"
          onClick={(event) => {
            event.stopPropagation();
            item.action!.onPress();
            toast.dismiss(item.id);
          }}
        >
          {item.action.label}
        </button>
      )}
      {item.dismissible && (
        <button
          type="button"
          className="ui-toast__close"
          aria-label={t('common.ok')}
          onClick={(event) => {
            event.stopPropagation();
            toast.dismiss(item.id);
          }}
        >
          <Icon name="x" size={16} />
        </button>
      )}
    </div>
  );
}

// Shows the toast store and removes each toast when its life time is over.
export function ToastHost() {
  const { t } = useTranslation();
  const [items, setItems] = useState<readonly Toast[]>([]);
  const region = useRef<HTMLElement>(null);
  const modal = useSyncExternalStore(onTopLayerChange, innermostModal, () => null);

  useEffect(() => toast.subscribe(setItems), []);

  useEffect(() => {
    const el = region.current;
    raise(el);
    return () => {
      if (el && typeof el.hidePopover === 'function' && el.matches(':popover-open')) el.hidePopover();
    };
  }, [modal]);

  useEffect(() => {
    if (items.length > 0) raise(region.current);
  }, [items]);

  useEffect(() => {
    const now = Date.now();
    const timers = items.map((item) =>
      setTimeout(() => toast.dismiss(item.id), Math.max(0, item.at + toastLifetimeMs(item) - now)),
    );
    return () => timers.forEach(clearTimeout);
  }, [items]);

  const section = (
    <section
      ref={region}
      className="ui-toasts"
      popover="manual"
      role="region"
      aria-label={t('desktop:toast.region')}
      aria-live="polite"
    >
      {items.map((item) => (
        <ToastItem key={item.id} item={item} />
      ))}
    </section>
  );
  return modal ? createPortal(section, modal) : section;
}
