// The shell's script interface for the calling window.
import { currentLabel, invoke } from './core';

export interface ShellWindow {
  readonly label: string;
  close(): Promise<void>;
}

export function getCurrentWindow(): ShellWindow {
  const label = currentLabel();
  return {
    label,
    async close() {
      await invoke('plugin:window|close', {});
    },
  };
}
