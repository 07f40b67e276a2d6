import { useEffect, type ReactNode } from 'react';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { cx } from './cx';
import { toast } from './toast';

export interface ResultCardProps {
  // The disc's colour: green for a finished operation, amber for one still waiting or uncertain,
  // red for one that did not happen.
  tone: 'ok' | 'warn' | 'danger';
  icon: IconName;
  disc?: 'md' | 'lg';
  title: ReactNode;
  body: ReactNode;
  // Between the body and the actions: a status line, the facts (`ui-result__facts`), notes.
  children?: ReactNode;
  actions: ReactNode;
  // The screen's own page classes.
  className?: string;
  'data-e2e'?: string;
}

const DISC_TONE = { ok: 'ui-tone--green', warn: 'ui-tone--amber', danger: 'ui-tone--red' } as const;

// The page that ends a money operation: a centred card with a tone disc, the outcome and the way on.
// Its actions stay in view at the bottom of the window while a long card scrolls under them.
export function ResultCard({ tone, icon, disc = 'md', title, body, children, actions, className, 'data-e2e': e2e }: ResultCardProps) {
  // The result is the answer: no toast from the way here stays over its facts.
  useEffect(() => toast.clear(), []);
  return (
    <div className={cx('ui-page ui-result', className)} data-e2e={e2e}>
      <section className="ui-card ui-card--padded ui-result__card">
        <span className={cx('ui-icon-disc', `ui-result__disc--${disc}`, DISC_TONE[tone])}>
          <Icon name={icon} size={32} />
        </span>
        <h1 className="ui-result__title">{title}</h1>
        <p className="ui-muted ui-result__body">{body}</p>
        {children}
        <div className="ui-result__actions">{actions}</div>
      </section>
    </div>
  );
}
