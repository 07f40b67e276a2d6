// The page's one door to the native core: every command the page uses and the event subscription.
import { invoke } from './shell/core';
import { listen, type UnlistenFn } from './shell/event';
import { normalizeBridgeError } from './errors';
import { parseTraySnapshot } from './traySnapshot';
import type { DesktopBridge } from './types';

export async function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    throw normalizeBridgeError(error);
  }
}

const PING_INTERVAL_MS = 5000;
let lastPingAt = 0;

// Throttled per page, not per bridge object.
function activityPing(): void {
  const now = Date.now();
  if (now - lastPingAt < PING_INTERVAL_MS) return;
  lastPingAt = now;
  invokeCommand('activity_ping').catch(() => undefined);
}

function on<T>(event: string, handler: (payload: T) => void): () => void {
  let alive = true;
  let unlisten: UnlistenFn | null = null;
  const registration = listen<T>(event, (envelope) => {
    if (alive) handler(envelope.payload);
  });
  registration.then(
    (fn) => {
      if (alive) unlisten = fn;
      else fn().catch(() => undefined);
    },
    () => undefined,
  );
  return () => {
    if (!alive) return;
    alive = false;
    if (unlisten) {
      const fn = unlisten;
      unlisten = null;
      fn().catch(() => undefined);
    }
  };
}

export function createDesktopBridge(): DesktopBridge {
  return {
    appInfo: () => invokeCommand('app_info'),
    api: (req) => invokeCommand('api_call', { req }),
    auth: {
      login: (args) => invokeCommand('auth_login', args),
      deviceRegister: (args) => invokeCommand('auth_device_register', args),
      deviceLogin: (args) => invokeCommand('auth_device_login', args),
      logout: (args) => invokeCommand('auth_logout', args),
      sessionState: () => invokeCommand('session_state'),
      lock: (args) => invokeCommand('session_lock', args),
      lockConfigure: (args) => invokeCommand('lock_configure', args),
      pinChange: (args) => invokeCommand('pin_change', args),
      clearDevice: () => invokeCommand('vault_clear_device'),
      registration: () => invokeCommand('vault_registration'),
    },
    kv: {
      getItem: (key) => invokeCommand('kv_get', { key }),
      setItem: async (key, value) => {
        await invokeCommand('kv_set', { key, value });
      },
      removeItem: async (key) => {
        await invokeCommand('kv_remove', { key });
      },
    },
    clipboard: {
      copy: (text, options) => invokeCommand('clipboard_copy', { text, clearAfterS: options?.clearAfterS ?? null }),
      read: () => invokeCommand('clipboard_read'),
    },
    files: {
      exportText: (name, content) => invokeCommand('export_file', { name, content, encoding: 'utf8' }),
      exportBytes: (name, base64) => invokeCommand('export_file', { name, content: base64, encoding: 'base64' }),
      exportLogs: () => invokeCommand('log_export'),
    },
    shell: { openExternal: (url) => invokeCommand('open_external', { url }) },
    notify: {
      show: (notice) => invokeCommand('notify_show', { title: notice.title, body: notice.body ?? null }),
    },
    window: {
      showMain: () => invokeCommand('window_show_main'),
      setTrayLabels: (labels) => invokeCommand('tray_set_labels', { labels }),
      openReceiveCompact: (args) => invokeCommand('receive_compact_open', { args }),
      setTraySnapshot: (snapshot) => invokeCommand('tray_set_snapshot', { snapshot }),
    },
    update: {
      check: () => invokeCommand('update_check'),
      install: () => invokeCommand('update_install'),
      relaunch: () => invokeCommand('update_relaunch'),
    },
    tray: {
      getSnapshot: async () => parseTraySnapshot(await invokeCommand('tray_get_snapshot')),
      action: (action) => invokeCommand('tray_action', { action }),
    },
    qa: { ready: (what) => invokeCommand('qa_ready', { what }) },
    on,
    activityPing,
  };
}
