// The page's update state machine: checks, the "available" offer, download progress, installation
// and relaunch.
import type { UpdateInfo } from '../../bridge/types';
import { formatPercent } from '../../shared/format/formatters';

export interface UpdateProgress {
  downloaded?: unknown;
  total?: unknown;
}

export type UpdateState =
  | { phase: 'idle' }
  | { phase: 'checking' }
  | { phase: 'available'; info: UpdateInfo; dismissed: boolean }
  | { phase: 'downloading'; info: UpdateInfo; downloaded: number; total: number | null }
  | { phase: 'installing'; info: UpdateInfo }
  // `installed`: the update is in place and only the relaunch failed.
  | { phase: 'error'; message: string; info: UpdateInfo | null; installed?: boolean };

export type CheckResult = 'available' | 'none' | 'error' | 'skipped';

export interface UpdatePort {
  check(): Promise<UpdateInfo | null>;
  install(): Promise<unknown>;
  relaunch(): Promise<unknown>;
  onProgress(listener: (progress: UpdateProgress) => void): () => void;
}

export const CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;
export const IDLE_STATE: UpdateState = Object.freeze({ phase: 'idle' });

export function failureMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

export function updatePercent(state: UpdateState): number | null {
  if (state.phase !== 'downloading' || !state.total) return null;
  return Math.min(100, Math.round((state.downloaded / state.total) * 100));
}

// The percent as the status lines show it ("42%", "%42" in Turkish); empty while the size is unknown.
export function updatePercentText(state: UpdateState, lang?: string | null): string {
  const pct = updatePercent(state);
  return pct === null ? '' : formatPercent(pct, { lang, digits: 0 });
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}

export class UpdateController {
  private state: UpdateState = IDLE_STATE;
  private lastCheck = -Infinity;
  private dismissedVersion: string | null = null;
  private inflight: Promise<CheckResult> | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly port: UpdatePort,
    private readonly now: () => number = Date.now,
  ) {}

  get(): UpdateState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private set(next: UpdateState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  check(force = false): Promise<CheckResult> {
    if (this.inflight) return this.inflight;
    const phase = this.state.phase;
    if (phase === 'downloading' || phase === 'installing') return Promise.resolve('skipped');
    if (!force && this.now() - this.lastCheck < CHECK_INTERVAL_MS) {
      return Promise.resolve(phase === 'available' ? 'available' : 'skipped');
    }
    this.lastCheck = this.now();
    this.set({ phase: 'checking' });
    const run = (async (): Promise<CheckResult> => {
      try {
        const info = await this.port.check();
        if (info) {
          this.set({ phase: 'available', info, dismissed: this.dismissedVersion === info.version });
          return 'available';
        }
        this.set({ phase: 'idle' });
        return 'none';
      } catch (error) {
        this.set({ phase: 'error', message: failureMessage(error), info: null });
        return 'error';
      } finally {
        this.inflight = null;
      }
    })();
    this.inflight = run;
    return run;
  }

  dismiss(): void {
    if (this.state.phase !== 'available') return;
    this.dismissedVersion = this.state.info.version;
    this.set({ ...this.state, dismissed: true });
  }

  async install(): Promise<boolean> {
    const current = this.state;
    if (current.phase !== 'available') return false;
    const info = current.info;
    this.set({ phase: 'downloading', info, downloaded: 0, total: null });
    const unsubscribe = this.port.onProgress((progress) => {
      if (this.state.phase !== 'downloading') return;
      this.set({ phase: 'downloading', info, downloaded: count(progress?.downloaded) ?? 0, total: count(progress?.total) });
    });
    try {
      await this.port.install();
    } catch (error) {
      unsubscribe();
      this.set({ phase: 'error', message: failureMessage(error), info });
      return false;
    }
    unsubscribe();
    return this.relaunchInstalled(info);
  }

  // The update is installed; only the restart remains.
  private async relaunchInstalled(info: UpdateInfo): Promise<boolean> {
    this.set({ phase: 'installing', info });
    try {
      await this.port.relaunch();
      return true;
    } catch (error) {
      this.set({ phase: 'error', message: failureMessage(error), info, installed: true });
      return false;
    }
  }

  // After a failed installation the offer comes back; after a failed relaunch of an installed
  // update the restart is tried again (a second install would only hear "no pending update").
  retry(): void {
    const current = this.state;
    if (current.phase !== 'error') return;
    if (current.info && current.installed) {
      void this.relaunchInstalled(current.info);
      return;
    }
    this.set(current.info ? { phase: 'available', info: current.info, dismissed: false } : { phase: 'idle' });
  }
}
