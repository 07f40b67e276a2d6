// The profile area's frame: the page title and the sub-navigation beside the content.
import type { ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Icon, type IconName } from '../../shared/ui';
import { PROFILE_SECTIONS, type ProfileSection } from './profileArea';
import './profile.css';

export type { ProfileSection } from './profileArea';

export interface ProfileSubnavProps {
  active: ProfileSection;
  title?: ReactNode;
  children: ReactNode;
  aside?: ReactNode;
}

export function ProfileSubnav({ active, title, children, aside }: ProfileSubnavProps) {
  const { t } = useTranslation();
  return (
    <div className="profile-frame">
      <header className="profile-frame__head">
        <h1 className="profile-frame__title">{t('profile.title')}</h1>
        {title && <p className="profile-frame__subtitle">{title}</p>}
      </header>
      <div className="profile-frame__body">
        <nav className="profile-nav" aria-label={t('profile.title')} data-e2e="profile-subnav">
          {PROFILE_SECTIONS.map((entry) => (
            <Link
              key={entry.id}
              to={entry.to}
              className={entry.id === active ? 'profile-nav__item profile-nav__item--active' : 'profile-nav__item'}
              aria-current={entry.id === active ? 'page' : undefined}
              data-e2e={`profile-nav-${entry.id}`}
            >
              <Icon name={entry.icon} size={16} />
              <span>{t(entry.label)}</span>
            </Link>
          ))}
        </nav>
        <div className={aside ? 'profile-frame__content profile-frame__content--aside' : 'profile-frame__content'}>
          <div className="profile-frame__main">{children}</div>
          {aside && <aside className="profile-frame__aside">{aside}</aside>}
        </div>
      </div>
    </div>
  );
}

// A titled card of rows.
export function Section({ title, children, className, e2e }: { title?: ReactNode; children: ReactNode; className?: string; e2e?: string }) {
  return (
    <section className={className ? `profile-card ui-card ${className}` : 'profile-card ui-card'} data-e2e={e2e}>
      {title && <h2 className="ui-card__label">{title}</h2>}
      {children}
    </section>
  );
}

export function Row({ icon, title, sub, children, e2e }: { icon?: IconName; title: ReactNode; sub?: ReactNode; children?: ReactNode; e2e?: string }) {
  return (
    <div className="ui-row" data-e2e={e2e}>
      {icon && (
        <span className="ui-row__icon" aria-hidden="true">
          <Icon name={icon} size={18} />
        </span>
      )}
      <div className="ui-row__text">
        <div className="ui-row__title">{title}</div>
        {sub && <div className="ui-row__sub">{sub}</div>}
      </div>
      {children && <div className="ui-row__end">{children}</div>}
    </div>
  );
}
