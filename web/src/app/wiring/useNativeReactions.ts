// The main window's reactions to the core's events: session loss, locks, idle warnings, tray
// requests and deep links.
import { useEffect } from 'react';
import { i18n } from '../../shared/i18n';
import type { DesktopBridge } from '../../bridge/types';
import type { AppStore, RootState } from '../store';
import { toast } from '../../shared/ui';
import { parseDeepLink } from './deepLink';
import { getPendingDeletionResolver, PENDING_DELETION_WINDOW_MS } from '../../features/deleteAccount';

export interface Navigator {
  navigate(options: { to: string; search?: Record<string, string>; replace?: boolean }): unknown;
}

// Only the page's own absolute paths: no scheme, no protocol-relative "//host".
export function isInternalPath(to: unknown): to is string {
  return typeof to === 'string' && to.length <= 512 && to.startsWith('/') && !to.startsWith('//') && !to.includes('\\');
}

export function idleWarningMs(seconds: number): number {
  return Math.min(8000, seconds * 1000);
}

export function sessionLostTarget(auth: RootState['auth']): string {
  return auth.deviceRegistered === true ? '/session-expired' : '/login';
}

export function subscribeNativeReactions(
  store: AppStore,
  bridge: DesktopBridge,
  router: Navigator,
  now: () => number = Date.now,
): () => void {
  const go = (to: string, search?: Record<string, string>) => {
    void Promise.resolve(router.navigate(search ? { to, search } : { to })).catch(() => undefined);
  };
  const offs = [
    bridge.on('session:lost', () => {
      const auth = store.getState().auth;
      if (auth.deletingAccount) return;
      const target = sessionLostTarget(auth);
      const uncertain = auth.deletionUncertainAt;
      const resolve = getPendingDeletionResolver();
      const recent = typeof uncertain === 'number' && now() - uncertain <= PENDING_DELETION_WINDOW_MS && now() >= uncertain;
      if (!recent || !resolve) {
        go(target);
        return;
      }
      resolve(store.dispatch).then(
        (outcome) => go(outcome === 'deleted' ? '/account-deleted' : target),
        () => go(target),
      );
    }),
    bridge.on('lock:locked', () => go('/lock')),
    bridge.on<{ seconds?: unknown } | null>('lock:idle_warning', (payload) => {
      const seconds = Number(payload?.seconds);
      if (!Number.isFinite(seconds) || seconds <= 0) return;
      const s = Math.round(seconds);
      toast.show({ type: 'warning', title: i18n.t('desktop:shell.idleWarning', { s }), durationMs: idleWarningMs(s) });
    }),
    bridge.on<{ to?: unknown } | null>('tray:navigate', (payload) => {
      if (isInternalPath(payload?.to)) go(payload.to);
    }),
    bridge.on('tray:lock', () => {
      bridge.auth.lock({ reason: 'manual' }).catch(() => undefined);
    }),
    bridge.on<{ url?: unknown } | null>('deeplink:open', (payload) => {
      const link = typeof payload?.url === 'string' ? parseDeepLink(payload.url) : null;
      if (!link) return;
      // The lock screen stays while locked: a link is not followed past it, and the user is told.
      if (store.getState().auth.sessionLocked) {
        toast.show({ type: 'info', title: i18n.t('desktop:deeplink.lockedTitle'), message: i18n.t('desktop:deeplink.lockedBody') });
        return;
      }
      if (link.kind === 'confirmation') go('/accounts/confirmation', { confirmation_token: link.token });
      else go(link.to);
    }),
  ];
  return () => offs.forEach((off) => off());
}

export function publishTrayLabels(bridge: DesktopBridge): void {
  bridge.window
    .setTrayLabels({
      open: i18n.t('desktop:tray.open'),
      receive: i18n.t('desktop:tray.receive'),
      lock: i18n.t('desktop:tray.lock'),
      quit: i18n.t('desktop:tray.quit'),
    })
    .catch(() => undefined);
}

export function useNativeReactions(store: AppStore, bridge: DesktopBridge | null, router: Navigator): void {
  useEffect(() => {
    if (!bridge) return;
    const off = subscribeNativeReactions(store, bridge, router);
    publishTrayLabels(bridge);
    const onLanguage = () => publishTrayLabels(bridge);
    i18n.on('languageChanged', onLanguage);
    return () => {
      off();
      i18n.off('languageChanged', onLanguage);
    };
  }, [store, bridge, router]);
}
