// Where a screen change leaves the user: the document title names the screen, and the focus moves
// to the screen's heading, as a page load would put a screen reader at the top of the new page.
import { useEffect, useRef } from 'react';
import { useMatches, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';

declare module '@tanstack/react-router' {
  interface StaticDataRouteOption {
    // Text key of the screen's name in the document title. Routes that share one are one screen
    // (a list and its detail panel): moving between them keeps the focus where it is.
    title?: string;
  }
}

// The id of the signed-in shell's main landmark, the skip link's target.
export const CONTENT_ID = 'content';

function documentTitle(screen: string, app: string): string {
  return screen ? `${screen} · ${app}` : app;
}

// The heading of the screen in the main landmark (else the landmark itself) takes the focus;
// it becomes focusable from script only, not a tab stop.
export function focusScreen(): void {
  const main = document.querySelector('main');
  if (!main) return;
  const target = main.querySelector<HTMLElement>('h1') ?? main;
  if (!target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
  target.focus({ preventScroll: true });
}

// Mounted once at the root of the main window's routes.
export function useScreenChange(): void {
  const { t } = useTranslation();
  const screen = useMatches({ select: (matches) => matches[matches.length - 1]?.staticData?.title ?? '' });
  const path = useRouterState({ select: (state) => (state.resolvedLocation ?? state.location).pathname });
  const title = documentTitle(screen ? t(screen) : '', t('desktop:app.name'));
  const last = useRef<{ path: string; screen: string } | null>(null);

  useEffect(() => {
    document.title = title;
  }, [title]);

  useEffect(() => {
    const before = last.current;
    last.current = { path, screen };
    // The first screen is where the page starts, not a navigation.
    if (!before || before.path === path) return;
    const changed = before.screen !== screen;
    // After the new screen's own effects, so that a field it focused keeps the focus.
    const timer = setTimeout(() => {
      const active = document.activeElement;
      const lost = !active || active === document.body;
      if (changed ? lost || !active.closest('main') : lost) focusScreen();
    }, 0);
    return () => clearTimeout(timer);
  }, [path, screen]);
}
