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

  // While the pointer is over the toasts or the focus is in them, none runs out: the time held is
  // added to each toast's life (from when it came, for one shown meanwhile).
  const [paused, setPaused] = useState(false);
  const held = useRef({ hover: false, focus: false, since: 0 });
  const extra = useRef(new Map<string, number>());
  const shown = useRef(items);
  shown.current = items;
  const hold = (kind: 'hover' | 'focus', on: boolean) => {
    const h = held.current;
    const was = h.hover || h.focus;
    h[kind] = on;
    const now = h.hover || h.focus;
    if (was === now) return;
    const at = Date.now();
    if (now) h.since = at;
    else {
      for (const item of shown.current) extra.current.set(item.id, (extra.current.get(item.id) ?? 0) + Math.max(0, at - Math.max(h.since, item.at)));
    }
    setPaused(now);
  };

  useEffect(() => {
    // A dismissed toast takes the focus with it.
    if (held.current.focus && !region.current?.contains(document.activeElement)) hold('focus', false);
    for (const id of extra.current.keys()) if (!items.some((item) => item.id === id)) extra.current.delete(id);
  }, [items]);

  useEffect(() => {
    if (paused) return undefined;
    const now = Date.now();
    const timers = items.map((item) =>
      setTimeout(() => toast.dismiss(item.id), Math.max(0, item.at + toastLifetimeMs(item) + (extra.current.get(item.id) ?? 0) - now)),
    );
    return () => timers.forEach(clearTimeout);
  }, [items, paused]);

  const section = (
    <section
      ref={region}
      className="ui-toasts"
      popover="manual"
      role="region"
      aria-label={t('desktop:toast.region')}
      aria-live="polite"
      onMouseEnter={() => hold('hover', true)}
      onMouseLeave={() => hold('hover', false)}
      onFocus={() => hold('focus', true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) hold('focus', false);
      }}
    >
      {items.map((item) => (
        <ToastItem key={item.id} item={item} />
      ))}
    </section>
  );
  return modal ? createPortal(section, modal) : section;
}
