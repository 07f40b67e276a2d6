// The compact receive page. Its content is built on this root.
import { StrictMode } from 'react';
import type { Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { startPage } from '../../app/pageStart';
import { createAppStore } from '../../app/store';
import { i18n } from '../../app/i18n';
import { inShell } from '../../bridge/registry';
import type { CompactArgs } from '../../bridge/types';
import { QaReady } from '../../features/qa/QaReady';
import { applyStoredTheme } from '../theme';

export { parseCompactArgs } from './args';

async function closeWindow(): Promise<void> {
  try {
    if (inShell) {
      const { getCurrentWindow } = await import('../../bridge/shell/window');
      await getCurrentWindow().close();
    } else {
      window.close();
    }
  } catch {
    // Nothing to do when the window cannot be closed.
  }
}

function CompactReceivePage({ args }: { args: CompactArgs | null }) {
  const { t } = useTranslation();
  return (
    <main className="compactwin" data-e2e="compact-receive">
      <header>
        <h1>
          {t('desktop:compact.title')}
          {args ? ` · ${args.ticker}` : ''}
        </h1>
        <button type="button" aria-label={t('desktop:compact.close')} onClick={() => void closeWindow()}>
          ×
        </button>
      </header>
      {args ? (
        <p className="mono" data-e2e="compact-address">
          {args.address}
        </p>
      ) : (
        <div data-e2e="compact-invalid">
          <p role="alert">{t('desktop:compact.invalid')}</p>
          <button type="button" onClick={() => void closeWindow()}>
            {t('desktop:compact.close')}
          </button>
        </div>
      )}
    </main>
  );
}

export async function mountCompact(root: Root, args: CompactArgs | null): Promise<void> {
  await startPage();
  await applyStoredTheme();
  const store = createAppStore();
  root.render(
    <StrictMode>
      <Provider store={store}>
        <I18nextProvider i18n={i18n}>
          <CompactReceivePage args={args} />
          <QaReady what={args ? 'compact' : 'compact-invalid'} />
        </I18nextProvider>
      </Provider>
    </StrictMode>,
  );
}
