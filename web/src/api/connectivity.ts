// The page's own view of whether the backend can be reached.

export type ConnectivityListener = (online: boolean, lastOk: number | null) => void;

export function createConnectivityTracker(now: () => number = Date.now) {
  let online = true;
  let lastOk: number | null = null;
  let failures = 0;
  const listeners = new Set<ConnectivityListener>();

  const notify = () => {
    for (const listener of [...listeners]) listener(online, lastOk);
  };

  return {
    reportSuccess(): void {
      failures = 0;
      lastOk = now();
      online = true;
      notify();
    },
    reportNetworkError(): void {
      failures += 1;
      if (failures >= 2 && online) {
        online = false;
        notify();
      }
    },
    set(next: boolean): void {
      if (next === online) return;
      online = next;
      if (next) failures = 0;
      notify();
    },
    isOnline: (): boolean => online,
    lastOk: (): number | null => lastOk,
    subscribe(listener: ConnectivityListener): () => void {
      listeners.add(listener);
      listener(online, lastOk);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export type ConnectivityTracker = ReturnType<typeof createConnectivityTracker>;

export const connectivityTracker: ConnectivityTracker = createConnectivityTracker();
