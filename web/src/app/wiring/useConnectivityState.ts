// Whether the backend can be reached, as the shell's status strips show it.
import { useEffect, useRef, useState } from 'react';
import { connectivityTracker } from '../../api/client';
import { getBridge, hasBridge } from '../../bridge/registry';

export interface ConnectivityView {
  online: boolean;
  service: 'ok' | 'down';
}

export function useConnectivityState(): ConnectivityView {
  const [view, setView] = useState<ConnectivityView>({ online: true, service: 'ok' });
  // The tracker tells of every answer; only a change of the flag is a new view (an update that
  // leaves the state as it was may still render the shell once).
  const shown = useRef(view);
  shown.current = view;
  useEffect(() => {
    const offTracker = connectivityTracker.subscribe((online) => {
      if (shown.current.online === online) return;
      setView((prev) => (prev.online === online ? prev : { online, service: prev.service }));
    });
    const offNative = hasBridge()
      ? getBridge().on<{ online?: unknown; service?: unknown } | null>('net:connectivity', (payload) => {
          if (!payload || typeof payload.online !== 'boolean') return;
          const online = payload.online;
          setView({ online, service: payload.service === 'down' ? 'down' : 'ok' });
          connectivityTracker.set(online);
        })
      : () => undefined;
    return () => {
      offTracker();
      offNative();
    };
  }, []);
  return view;
}
