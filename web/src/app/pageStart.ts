// The start every page shares: bridge, storage backend, then texts in the saved language.
import { initBridge } from '../bridge/registry';
import type { DesktopBridge } from '../bridge/types';
import { setStorageBackend } from '../shared/storage';
import { loadSavedLanguage, registerDesktopTexts } from '../shared/i18n';

export async function startPage(): Promise<DesktopBridge | null> {
  const bridge = await initBridge();
  if (bridge) setStorageBackend(bridge.kv);
  await registerDesktopTexts();
  await loadSavedLanguage();
  return bridge;
}
