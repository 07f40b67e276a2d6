// The installed bridge. Outside the shell none is installed and callers skip what needs one.
import type { DesktopBridge } from './types';

let installed: DesktopBridge | null = null;

export const inShell: boolean = typeof window !== 'undefined' && window.__VORLO_IPC__ != null;

export function setBridge(bridge: DesktopBridge): void {
  installed = bridge;
}

export function getBridge(): DesktopBridge {
  if (!installed) throw new Error('DesktopBridge takılı değil (setBridge çağrılmadı)');
  return installed;
}

export function hasBridge(): boolean {
  return installed !== null;
}

export async function initBridge(): Promise<DesktopBridge | null> {
  if (!inShell) return null;
  const { createDesktopBridge } = await import('./desktopBridge');
  const bridge = createDesktopBridge();
  setBridge(bridge);
  return bridge;
}
