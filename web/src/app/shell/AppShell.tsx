// The signed-in frame: sidebar, status strip, top bar, the routed screen and the command palette.
import { useCallback, useEffect, useState, type MouseEvent } from 'react';
import { Link, Outlet, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { BrandMark, Icon } from '../../shared/ui';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { selectConvertAvailable } from '../../data/convert/convertSlice';
import { toggleHideBalances } from '../../data/preferences/preferencesSlice';
import { useDataRefresh } from '../wiring/useDataRefresh';
import { useConnectivityState } from '../wiring/useConnectivityState';
import { useTraySnapshotPublisher } from '../wiring/useTraySnapshotPublisher';
import { useNotificationPoller } from '../../features/notifications';
import { useUpdateChecks, useUpdateState } from '../../data/update';
import { areaLabel, sidebarAreas, type Area } from '../areas';
import { CommandPalette } from './CommandPalette';
import { StatusStrip } from './StatusStrip';
import { useGlobalShortcuts } from './useGlobalShortcuts';
import { usePrivacyMask } from './usePrivacyMask';
import { lockFromShell } from './lock';
import { modifierLabel, shortcutLabel } from './keyboard';
import { CONTENT_ID, focusScreen } from './screenFocus';
import './shell.css';

export function maskEmail(email: string | undefined | null): string {
  if (!email) return '';
  const m = /^(.)[^@]*(@.*)$/.exec(email);
  return m ? `${m[1]}•••${m[2]}` : email;
}

export function unreadBadge(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 9 ? '9+' : String(count);
}

// The notification poller reports the unread count here.
let unreadListener: ((count: number) => void) | null = null;
export function reportUnreadCount(count: number): void {
  unreadListener?.(count);
}

function isActiveEntry(entry: Area, path: string): boolean {
  return entry.covers ? entry.covers(path) : path === entry.to || path.startsWith(`${entry.to}/`);
}

// The key of the sidebar entry highlighted on this route, if any.
export function activeNavKey(path: string, convertOn = true): string | null {
  const { main, end } = sidebarAreas(convertOn);
  return [...main, ...end].find((entry) => isActiveEntry(entry, path))?.key ?? null;
}

function NavItem({ entry, active }: { entry: Area; active: boolean }) {
  const { t } = useTranslation();
  const label = t(areaLabel(entry));
  return (
    <Link
      to={entry.to}
      className={active ? 'shell-nav__item shell-nav__item--active' : 'shell-nav__item'}
      aria-current={active ? 'page' : undefined}
      title={label}
      data-e2e={`nav-${entry.key}`}
    >
      <Icon name={entry.icon} size={18} />
      <span className="shell-nav__label">{label}</span>
      {entry.digit && <kbd className="shell-nav__kbd">{shortcutLabel(entry.digit)}</kbd>}
    </Link>
  );
}

export function AppShell() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const auth = useAppSelector((s) => s.auth);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const convertOn = useAppSelector(selectConvertAvailable);
  const path = useRouterState({ select: (s) => s.location.pathname });
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [unread, setUnread] = useState(0);
  const active = auth.isAuthenticated && !auth.emailPending;
  const openPalette = useCallback(() => setPaletteOpen(true), []);
  const closePalette = useCallback(() => setPaletteOpen(false), []);

  useDataRefresh();
  useGlobalShortcuts(openPalette);
  usePrivacyMask();
  const net = useConnectivityState();
  useTraySnapshotPublisher(active);
  useUpdateChecks(active);
  useNotificationPoller(active, setUnread);
  const update = useUpdateState();
  useEffect(() => {
    unreadListener = setUnread;
    return () => {
      if (unreadListener === setUnread) unreadListener = null;
    };
  }, []);

  const mod = modifierLabel();
  const email = auth.user?.email;
  const initial = email ? email.charAt(0).toUpperCase() : '?';
  const nav = sidebarAreas(convertOn);
  const activeKey = activeNavKey(path, convertOn);
  const badge = unreadBadge(unread);
  const bellName = badge ? `${t('desktop:nav.notifications')} · ${badge} ${t('notifications.unread')}` : t('desktop:nav.notifications');
  const lockTitle = `${t('desktop:shell.lock')} (${shortcutLabel('L')})`;
  const skipToContent = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    focusScreen();
  };

  return (
    <div className="app-shell" data-e2e="app-shell">
      <a className="shell-skip" href={`#${CONTENT_ID}`} onClick={skipToContent} data-e2e="skip-link">
        {t('desktop:shell.skipToContent')}
      </a>
      <nav className="shell-sidebar" aria-label={t('desktop:nav.home')} data-e2e="sidebar">
        <div className="shell-sidebar__brand">
          <BrandMark size={32} />
          <span className="shell-sidebar__name">{t('desktop:app.name')}</span>
        </div>
        <div className="shell-nav">
          {nav.main.map((entry) => (
            <NavItem key={entry.key} entry={entry} active={entry.key === activeKey} />
          ))}
          <hr className="shell-nav__sep" />
          {nav.end.map((entry) => (
            <NavItem key={entry.key} entry={entry} active={entry.key === activeKey} />
          ))}
        </div>
        <div className="shell-sidebar__spacer" />
        <div className="shell-user" data-e2e="user-chip">
          <span className="shell-user__avatar" aria-hidden="true">
            {initial}
          </span>
          <span className="shell-user__text">
            <span className="shell-user__email">{maskEmail(email)}</span>
            <span className="shell-user__meta">
              {auth.user?.uid ?? ''}
              {auth.deviceRegistered ? ` · ${t('desktop:device.registered')}` : ''}
            </span>
          </span>
          <button type="button" className="shell-icon-btn shell-user__lock" title={lockTitle} aria-label={lockTitle} onClick={lockFromShell}>
            <Icon name="lock" size={16} />
          </button>
        </div>
      </nav>
      <div className="shell-main">
        <StatusStrip net={net} update={update} />
        <header className="shell-topbar" data-e2e="topbar">
          {/* Named by what it shows: the text, then the shortcut. */}
          <button type="button" className="shell-search" data-e2e="search" aria-keyshortcuts={mod === '⌘' ? 'Meta+K' : 'Control+K'} onClick={openPalette}>
            <Icon name="search" size={16} />
            <span className="shell-search__text">{t('desktop:shell.search')}</span>
            <kbd className="shell-search__kbd">{shortcutLabel('K')}</kbd>
          </button>
          <div className="shell-topbar__actions">
            <button
              type="button"
              className="shell-icon-btn"
              aria-pressed={hidden}
              aria-label={t(hidden ? 'desktop:shell.showBalances' : 'desktop:shell.hideBalances')}
              title={t(hidden ? 'desktop:shell.showBalances' : 'desktop:shell.hideBalances')}
              data-e2e="toggle-balances"
              onClick={() => dispatch(toggleHideBalances())}
            >
              <Icon name={hidden ? 'eye-off' : 'eye'} size={18} />
            </button>
            <Link to="/notifications" className="shell-icon-btn shell-bell" aria-label={bellName} title={t('desktop:nav.notifications')} data-e2e="bell">
              <Icon name="bell" size={18} />
              {badge && <span className="shell-bell__badge">{badge}</span>}
            </Link>
            <button type="button" className="shell-icon-btn" aria-label={lockTitle} title={lockTitle} data-e2e="lock" onClick={lockFromShell}>
              <Icon name="lock" size={18} />
            </button>
          </div>
        </header>
        <main className="shell-content" id={CONTENT_ID} data-e2e="content">
          <Outlet />
        </main>
      </div>
      <CommandPalette open={paletteOpen} onClose={closePalette} />
    </div>
  );
}
