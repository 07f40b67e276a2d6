import { useEffect } from 'react';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { QaWhat } from '../../bridge/types';

// Tells the core's QA probe that a window has rendered.
export function QaReady({ what }: { what: QaWhat }) {
  useEffect(() => {
    if (!hasBridge()) return;
    getBridge()
      .qa.ready(what)
      .catch(() => undefined);
  }, [what]);
  return null;
}

export const QA_COMPACT_SAMPLE = {
  currency: 'usdt.trc20',
  ticker: 'USDT',
  network: 'TRC-20 · Tron',
  address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE',
};

export default QaReady;
