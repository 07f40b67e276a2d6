import { loadPreferences } from '../data/preferences/persistence';
import { THEMES } from '../data/preferences/preferences';
import { appStorage } from '../shared/storage';
import { applyTheme } from '../app/ThemeSync';

// The secondary windows follow the main window's stored theme, read through the same versioned
// reader, so that a change of the stored format reaches them too.
export async function applyStoredTheme(): Promise<void> {
  const { theme } = (await loadPreferences(appStorage)).preferences;
  if (THEMES.includes(theme)) applyTheme(theme);
}
