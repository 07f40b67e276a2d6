// Desktop-only preferences ("desktop.prefs" in the core's key-value store), cached for the page's life.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { getBridge, hasBridge } from '../../bridge/registry';
import { STORAGE_KEYS } from '../storage';

export interface DesktopPrefs {
  // Seconds after which a copied text is cleared from the clipboard; 0 = never.
  clipboardClearS: number;
}

export const DEFAULT_DESKTOP_PREFS: DesktopPrefs = { clipboardClearS: 60 };

let cache: DesktopPrefs = DEFAULT_DESKTOP_PREFS;
// Changes made before the first read finished win over what it brings.
let changedBeforeRead: Partial<DesktopPrefs> = {};
let reading: Promise<void> | null = null;
let read = false;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

function validSeconds(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 86400;
}

export function parseDesktopPrefs(text: string | null | undefined): DesktopPrefs {
  if (!text) return DEFAULT_DESKTOP_PREFS;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return DEFAULT_DESKTOP_PREFS;
    const merged = { ...DEFAULT_DESKTOP_PREFS, ...(parsed as Record<string, unknown>) } as DesktopPrefs;
    if (!validSeconds(merged.clipboardClearS)) merged.clipboardClearS = DEFAULT_DESKTOP_PREFS.clipboardClearS;
    return merged;
  } catch {
    return DEFAULT_DESKTOP_PREFS;
  }
}

// Starts the first read once; inside the shell only.
export function loadDesktopPrefs(): Promise<void> {
  if (reading) return reading;
  if (!hasBridge()) {
    read = true;
    return (reading = Promise.resolve());
  }
  reading = getBridge()
    .kv.getItem(STORAGE_KEYS.desktopPrefs)
    .then(
      (text) => parseDesktopPrefs(text),
      () => DEFAULT_DESKTOP_PREFS,
    )
    .then((stored) => {
      cache = { ...stored, ...changedBeforeRead };
      read = true;
      notify();
    });
  return reading;
}

export function getDesktopPrefs(): DesktopPrefs {
  return cache;
}

export function updateDesktopPrefs(partial: Partial<DesktopPrefs>): void {
  cache = { ...cache, ...partial };
  if (!read) changedBeforeRead = { ...changedBeforeRead, ...partial };
  notify();
  if (hasBridge()) {
    getBridge()
      .kv.setItem(STORAGE_KEYS.desktopPrefs, JSON.stringify(cache))
      .catch(() => undefined);
  }
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function useDesktopPrefs(): [DesktopPrefs, (partial: Partial<DesktopPrefs>) => void] {
  const prefs = useSyncExternalStore(subscribe, getDesktopPrefs, getDesktopPrefs);
  useEffect(() => {
    void loadDesktopPrefs();
  }, []);
  const update = useCallback((partial: Partial<DesktopPrefs>) => updateDesktopPrefs(partial), []);
  return [prefs, update];
}
