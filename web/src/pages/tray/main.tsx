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
import { TrayPopoverView } from './TrayPopoverView';

export function TrayPopoverPage() {
  const [snapshot, setSnapshot] = useState<TraySnapshot | null>(null);

  const load = useCallback(() => {
    if (!hasBridge()) return;
    getBridge()
      .tray.getSnapshot()
      .then((s) => setSnapshot(s))
      .catch(() => setSnapshot(null));
  }, []);

  useEffect(() => {
    load();
    window.addEventListener('focus', load);
    const off = hasBridge() ? getBridge().on('tray:snapshot', load) : undefined;
    // Nothing of a user who is no longer signed in stays on show, whatever the core still holds.
    const offSession = hasBridge()
      ? getBridge().on<SessionSnapshot>('session:changed', (session) => {
          if (signedIn(session)) load();
          else setSnapshot(null);
        })
      : undefined;
    return () => {
      window.removeEventListener('focus', load);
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

  return <TrayPopoverView snapshot={snapshot} onAction={onAction} />;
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
