// The compact window shows a deposit address of the signed-in user. When that session ends, locks
// or gives way to another user, the page stops showing it and closes its window; the core closes
// the window too, this is the page's own guard.
import { useEffect, useState } from 'react';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { SessionSnapshot } from '../../bridge/types';
import { signedIn } from '../session';

// True once the session the window was opened in is over; `close` is called then, once.
export function useSessionEnd(close: () => void): boolean {
  const [ended, setEnded] = useState(false);

  useEffect(() => {
    if (!hasBridge() || ended) return;
    const bridge = getBridge();
    let owner: string | null = null; // the signed-in user as the page found it
    let done = false;
    const end = () => {
      if (done) return;
      done = true;
      setEnded(true);
      close();
    };
    const off = bridge.on<SessionSnapshot>('session:changed', (snapshot) => {
      if (!signedIn(snapshot) || (owner !== null && snapshot.uid !== owner)) end();
    });
    bridge.auth
      .sessionState()
      .then((snapshot) => {
        if (!done && owner === null && signedIn(snapshot)) owner = snapshot.uid ?? '';
      })
      .catch(() => undefined);
    return () => {
      done = true;
      off();
    };
  }, [close, ended]);

  return ended;
}
