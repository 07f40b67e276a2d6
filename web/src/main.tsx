// Entry module: picks the page this window runs.
import { createRoot } from 'react-dom/client';
import { createElement } from 'react';
import './shared/styles/main.css';
import { isCompactWindow } from './pages/compact/args';

function queryParam(query: string, name: string): string | null {
  try {
    return new URLSearchParams(query).get(name);
  } catch {
    return null;
  }
}

async function chooseWindowMode(): Promise<void> {
  const rootElement = document.getElementById('root');
  if (!rootElement) return;
  const root = createRoot(rootElement);
  const query = window.location.search;

  if (window.__VORLO_TRAY__ === true || queryParam(query, 'win') === 'tray') {
    const { mountTray } = await import('./pages/tray/main');
    await mountTray(root);
    return;
  }
  if (isCompactWindow(query, window.__VORLO_COMPACT__)) {
    const { mountCompact, parseCompactArgs } = await import('./pages/compact/main');
    await mountCompact(root, parseCompactArgs(window.__VORLO_COMPACT__, query));
    return;
  }
  const [{ default: App }, { bootstrap }] = await Promise.all([import('./app/App'), import('./app/bootstrap')]);
  const boot = await bootstrap();
  root.render(createElement(App, { boot }));
  if (boot.info?.qaProbe === 'windows' && boot.bridge) {
    const bridge = boot.bridge;
    import('./app/qa/QaReady')
      .then(({ QA_COMPACT_SAMPLE }) => bridge.window.openReceiveCompact(QA_COMPACT_SAMPLE))
      .catch(() => undefined);
  }
}

void chooseWindowMode();
