// The page's toast list: module state, newest last, at most three entries.
import type { IconName } from './icons';

export type ToastType = 'success' | 'error' | 'warning' | 'info';
export type ToastTone = 'green' | 'red' | 'amber' | 'neutral' | 'blue';

export interface ToastAction {
  label: string;
  onPress: () => void;
}

export interface Toast {
  id: string;
  at: number;
  type: ToastType;
  title: string;
  message?: string;
  messageLines?: number;
  icon?: IconName;
  tone?: ToastTone;
  durationMs?: number;
  action?: ToastAction;
  onPress?: () => void;
  dismissible?: boolean;
  // What the toast is about (one operation's toasts share it), so that they go when it is settled.
  group?: string;
  // About money: it stays long enough to be read in full (MONEY_TOAST_MIN_MS at least).
  money?: boolean;
}

export type ToastInput = Omit<Toast, 'id' | 'at'>;
export type ToastListener = (toasts: readonly Toast[]) => void;

export const MAX_TOASTS = 3;

export const TOAST_ICON: Record<ToastType, IconName> = {
  success: 'circle-check',
  error: 'circle-x',
  warning: 'triangle-alert',
  info: 'info',
};

export const TOAST_TONE: Record<ToastType, ToastTone> = {
  success: 'green',
  error: 'red',
  warning: 'amber',
  info: 'neutral',
};

export const MONEY_TOAST_MIN_MS = 6_000;

// How long a toast stays on screen (the time the host is hovered or focused not counted).
export function toastLifetimeMs(item: Pick<Toast, 'type' | 'durationMs' | 'action' | 'money'>): number {
  const own =
    item.durationMs !== undefined && Number.isFinite(item.durationMs)
      ? item.durationMs
      : item.type === 'error' || item.type === 'warning' || item.action
        ? 3500
        : 2500;
  return item.money ? Math.max(MONEY_TOAST_MIN_MS, own) : own;
}

let toasts: readonly Toast[] = [];
let counter = 0;
const listeners = new Set<ToastListener>();

function publish(next: readonly Toast[]): void {
  toasts = next;
  for (const listener of [...listeners]) listener(toasts);
}

function show(input: ToastInput): string {
  const at = Date.now();
  const id = `t${at.toString(36)}${(counter++).toString(36)}`;
  publish([...toasts, { ...input, id, at }].slice(-MAX_TOASTS));
  return id;
}

function ofType(type: ToastType) {
  return (title: string, message?: string): string => show(message === undefined ? { type, title } : { type, title, message });
}

export const toast = {
  show,
  success: ofType('success'),
  error: ofType('error'),
  warning: ofType('warning'),
  info: ofType('info'),
  dismiss(id: string): void {
    if (toasts.some((item) => item.id === id)) publish(toasts.filter((item) => item.id !== id));
  },
  // Every toast about this one thing: it is settled, or the screen now shows it itself.
  dismissGroup(group: string): void {
    if (toasts.some((item) => item.group === group)) publish(toasts.filter((item) => item.group !== group));
  },
  clear(): void {
    if (toasts.length > 0) publish([]);
  },
  // The listener receives the current list at once, then every change.
  subscribe(listener: ToastListener): () => void {
    listeners.add(listener);
    listener(toasts);
    return () => {
      listeners.delete(listener);
    };
  },
};
