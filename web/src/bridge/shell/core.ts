// The shell's script interface: command calls and callback registration over the object that the
// shell injects into every page before the page's own scripts run.

export interface ShellIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  readonly label: string;
}

declare global {
  interface Window {
    __VORLO_IPC__?: ShellIpc;
    __VORLO_TRAY__?: unknown;
    __VORLO_COMPACT__?: unknown;
  }
}

function ipc(): ShellIpc {
  const found = typeof window === 'undefined' ? undefined : window.__VORLO_IPC__;
  if (!found) throw new Error('shell IPC is not available');
  return found;
}

export function isShellPresent(): boolean {
  return typeof window !== 'undefined' && window.__VORLO_IPC__ != null;
}

// Resolves with the command's JSON answer; rejects with the value exactly as the shell sent it.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return ipc().invoke(cmd, args) as Promise<T>;
}

export function transformCallback<T = unknown>(fn: (payload: T) => void, once = false): number {
  return ipc().transformCallback(fn as (payload: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  ipc().unregisterCallback(id);
}

export function currentLabel(): string {
  return ipc().label;
}
