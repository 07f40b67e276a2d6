import { useEffect, useRef, type ReactNode } from 'react';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { cx } from './cx';

export type NoteTone = 'info' | 'warn' | 'ok' | 'danger';

const NOTE_ICON: Record<NoteTone, IconName> = {
  info: 'info',
  warn: 'triangle-alert',
  ok: 'circle-check',
  danger: 'circle-alert',
};

export interface NoteProps {
  tone?: NoteTone;
  icon?: IconName;
  className?: string;
  children?: ReactNode;
  // The outcome of what the user just did: brought into view when it appears, wherever the
  // window was scrolled to.
  reveal?: boolean;
  'data-e2e'?: string;
}

// An inline message box; warnings and dangers are announced at once.
export function Note({ tone = 'info', icon, className, children, reveal = false, 'data-e2e': tag }: NoteProps) {
  const urgent = tone === 'danger' || tone === 'warn';
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (reveal) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [reveal, tone]);
  return (
    <div ref={box} className={cx('ui-note', `ui-note--${tone}`, className)} role={urgent ? 'alert' : undefined} data-e2e={tag}>
      <Icon name={icon ?? NOTE_ICON[tone]} size={18} className="ui-note__icon" />
      <div className="ui-note__body">{children}</div>
    </div>
  );
}
