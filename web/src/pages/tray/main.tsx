// The tray popover page. Its content is built on this root.
import { StrictMode } from 'react';
import type { Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { startPage } from '../../app/pageStart';
import { createAppStore } from '../../app/store';
import { i18n } from '../../app/i18n';
import { QaReady } from '../../features/qa/QaReady';
import { applyStoredTheme } from '../theme';

function TrayPopoverPage() {
  const { t } = useTranslation();
  return (
    <main className="traypop" data-e2e="tray-popover">
      <h1>{t('desktop:app.name')}</h1>
      <p>{t('desktop:trayPopover.total')}</p>
    </main>
  );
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
