// Whether the backend can be reached, as the shell's status strips show it.
import { useEffect, useState } from 'react';
import { connectivityTracker } from '../../api/client';
import { getBridge, hasBridge } from '../../bridge/registry';

export interface ConnectivityView {
  online: boolean;
  service: 'ok' | 'down';
}

export function useConnectivityState(): ConnectivityView {
  const [view, setView] = useState<ConnectivityView>({ online: true, service: 'ok' });
  useEffect(() => {
    const offTracker = connectivityTracker.subscribe((online) => {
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
