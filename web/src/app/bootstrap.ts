// Main-window boot: hydrated store, app info, session state, native subscriptions, activity pings.
import type { AppInfo, DesktopBridge, SessionSnapshot } from '../bridge/types';
import { createAppStore, type AppStore } from './store';
import { startPage } from './pageStart';
import { loadPreferences, persistPreferences } from '../data/preferences/persistence';
import { applySessionState, sessionLost, setEmailPending, setLogoutReason } from '../data/auth/authSlice';

export interface BootResult {
  store: AppStore;
  bridge: DesktopBridge | null;
  info: AppInfo | null;
}

const ACTIVITY_EVENTS = ['mousedown', 'keydown', 'wheel', 'touchstart'] as const;

// `heard` is told of every session change, before it is applied.
export function subscribeSession(store: AppStore, bridge: DesktopBridge, heard?: () => void): () => void {
  const offs = [
    bridge.on<SessionSnapshot>('session:changed', (payload) => {
      heard?.();
      if (payload && typeof payload === 'object') store.dispatch(applySessionState(payload));
    }),
    bridge.on('session:email_pending', () => store.dispatch(setEmailPending(true))),
    bridge.on('session:lost', () => {
      if (store.getState().auth.deletingAccount) return;
      store.dispatch(setLogoutReason(null));
      // Before the reaction that leads to the sign-in screen, whose guard would send a user it
      // still takes for signed in back to Home.
      store.dispatch(sessionLost());
    }),
    bridge.on<{ reason?: unknown } | null>('lock:locked', (payload) => {
      // Every lock names its own reason: an idle lock's must not outlive it into a manual one.
      store.dispatch(setLogoutReason(payload?.reason === 'idle' ? 'timeout' : null));
    }),
  ];
  return () => offs.forEach((off) => off());
}

export interface BootOptions {
  // Where the user's input is watched for activity (the page's window).
  activityTarget?: Pick<EventTarget, 'addEventListener'>;
}

export async function bootstrap(options: BootOptions = {}): Promise<BootResult> {
  const bridge = await startPage();
  const loaded = await loadPreferences(bridge ? bridge.kv : null);
  const store = createAppStore({ preferences: loaded.preferences });
  if (!bridge) return { store, bridge: null, info: null };

  persistPreferences(store, bridge.kv, { readFailed: loaded.readFailed });

  const info = await bridge.appInfo().catch(() => null);
  // Listening starts before the state is asked for: a change while the answer is on its way is
  // heard, and it is newer than that answer, which is then left alone.
  let changed = false;
  subscribeSession(store, bridge, () => {
    changed = true;
  });
  try {
    const snapshot = await bridge.auth.sessionState();
    if (!changed && snapshot && typeof snapshot === 'object') store.dispatch(applySessionState(snapshot));
  } catch {
    // The session events bring the state later.
  }

  const ping = () => bridge.activityPing();
  const target = options.activityTarget ?? window;
  for (const name of ACTIVITY_EVENTS) target.addEventListener(name, ping, { passive: true });

  return { store, bridge, info };
}
