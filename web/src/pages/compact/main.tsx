// The compact receive page. Its content is built on this root.
import { StrictMode } from 'react';
import type { Root } from 'react-dom/client';
import { Provider } from 'react-redux';
import { I18nextProvider } from 'react-i18next';
import { startPage } from '../../app/pageStart';
import { createAppStore } from '../../app/store';
import { i18n } from '../../shared/i18n';
import { inShell } from '../../bridge/registry';
import type { CompactArgs } from '../../bridge/types';
import { QaReady } from '../../app/qa/QaReady';
import { applyStoredTheme } from '../theme';
import { CompactReceiveView } from './CompactReceiveView';
import { useSessionEnd } from './useSessionEnd';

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

export function CompactReceivePage({ args, close }: { args: CompactArgs | null; close: () => void }) {
  const ended = useSessionEnd(close);
  // Nothing of the address stays on show while the window closes.
  if (ended) return <main className="compactwin" data-e2e="compact-ended" />;
  return <CompactReceiveView args={args} close={close} />;
}

const close = () => void closeWindow();

export async function mountCompact(root: Root, args: CompactArgs | null): Promise<void> {
  await startPage();
  await applyStoredTheme();
  const store = createAppStore();
  root.render(
    <StrictMode>
      <Provider store={store}>
        <I18nextProvider i18n={i18n}>
          <CompactReceivePage args={args} close={close} />
          <QaReady what={args ? 'compact' : 'compact-invalid'} />
        </I18nextProvider>
      </Provider>
    </StrictMode>,
  );
}
