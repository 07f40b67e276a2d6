// The tray popover page. Its content is built on this root.
import { StrictMode, useCallback, useEffect, useState } from 'react';
import type { Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { startPage } from '../../app/pageStart';
import { createAppStore } from '../../app/store';
import { i18n } from '../../shared/i18n';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { SessionSnapshot, TrayAction, TraySnapshot } from '../../bridge/types';
import { signedIn } from '../session';
import { QaReady } from '../../app/qa/QaReady';
import { applyStoredTheme } from '../theme';
import { TrayPopoverView, type TraySession } from './TrayPopoverView';

// The popover's reading of a session: signed in, or nobody's balances to show.
function traySessionOf(session: SessionSnapshot): TraySession {
  if (signedIn(session)) return 'signedIn';
  return session.status === 'locked' ? 'locked' : 'signedOut';
}

export function TrayPopoverPage() {
  const [snapshot, setSnapshot] = useState<TraySnapshot | null>(null);
  const [session, setSession] = useState<TraySession>('signedIn');

  const load = useCallback(() => {
    if (!hasBridge()) return;
    getBridge()
      .tray.getSnapshot()
      .then((s) => setSnapshot(s))
      .catch(() => setSnapshot(null));
  }, []);

  useEffect(() => {
    // Nothing of a user who is no longer signed in stays on show, whatever the core still holds.
    // A change heard while an answer is on its way wins over that older answer.
    let heard = 0;
    const follow = (next: SessionSnapshot) => {
      const now = traySessionOf(next);
      setSession(now);
      if (now === 'signedIn') load();
      else setSnapshot(null);
    };
    // Each time it shows, the popover asks whose it is, then for the balances.
    const refresh = () => {
      if (!hasBridge()) return;
      const asked = heard;
      getBridge()
        .auth.sessionState()
        .then((answer) => asked === heard && follow(answer))
        .catch(() => load());
    };
    refresh();
    window.addEventListener('focus', refresh);
    const off = hasBridge() ? getBridge().on('tray:snapshot', load) : undefined;
    const offSession = hasBridge()
      ? getBridge().on<SessionSnapshot>('session:changed', (next) => {
          heard += 1;
          follow(next);
        })
      : undefined;
    return () => {
      window.removeEventListener('focus', refresh);
      off?.();
      offSession?.();
    };
  }, [load]);

  const onAction = useCallback((action: TrayAction) => {
    if (!hasBridge()) return;
    getBridge()
      .tray.action(action)
      .catch(() => undefined);
  }, []);

  return <TrayPopoverView snapshot={snapshot} session={session} onAction={onAction} />;
}

export async function mountTray(root: Root): Promise<void> {
  await startPage();
  await applyStoredTheme();
  const store = createAppStore();
  root.render(
    <StrictMode>
      <Provider store={store}>
        <I18nextProvider i18n={i18n}>
          <TrayPopoverPage />
          <QaReady what="tray" />
        </I18nextProvider>
      </Provider>
    </StrictMode>,
  );
}
