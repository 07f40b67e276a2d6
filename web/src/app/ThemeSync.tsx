import { useEffect } from 'react';
import { useAppSelector } from '../shared/store/hooks';
import type { Theme } from '../data/preferences/preferences';

// The e2e harness pins a theme with data-e2e-theme; "system" leaves the choice to the media query.
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  if (root.hasAttribute('data-e2e-theme')) return;
  if (theme === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme);
}

export function ThemeSync() {
  const theme = useAppSelector((state) => state.preferences.theme);
  useEffect(() => applyTheme(theme), [theme]);
  return null;
}
