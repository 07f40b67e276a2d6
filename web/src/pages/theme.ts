import { appStorage, STORAGE_KEYS } from '../shared/storage';

// The secondary windows follow the main window's stored theme.
export async function applyStoredTheme(): Promise<void> {
  try {
    const text = await appStorage.getItem(STORAGE_KEYS.preferences);
    if (!text) return;
    const theme = (JSON.parse(text) as { theme?: unknown } | null)?.theme;
    if (theme === 'dark' || theme === 'light') document.documentElement.setAttribute('data-theme', theme);
  } catch {
    // Keep the default theme.
  }
}
