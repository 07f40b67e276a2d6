// The page's single update controller, over the bridge's update commands.
import { useEffect, useRef, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { hasBridge, getBridge } from '../../bridge/registry';
import { toast } from '../../shared/ui';
import { IDLE_STATE, UpdateController, type UpdateProgress, type UpdateState } from './updateController';

export * from './updateController';

let controller: UpdateController | null = null;

export function getUpdateController(): UpdateController | undefined {
  if (controller) return controller;
  if (!hasBridge()) return undefined;
  const bridge = getBridge();
  controller = new UpdateController({
    check: () => bridge.update.check(),
    install: () => bridge.update.install(),
    relaunch: () => bridge.update.relaunch(),
    onProgress: (listener) => bridge.on<UpdateProgress>('update:progress', (payload) => listener(payload ?? {})),
  });
  return controller;
}

const noSubscription = () => () => undefined;
const idle = () => IDLE_STATE;

export function useUpdateState(): UpdateState {
  const c = getUpdateController();
  return useSyncExternalStore(c ? (l) => c.subscribe(l) : noSubscription, c ? () => c.get() : idle);
}

export const FIRST_CHECK_DELAY_MS = 8000;
export const HOURLY_CHECK_MS = 60 * 60 * 1000;

export function useUpdateChecks(active: boolean): void {
  const { t } = useTranslation();
  const announced = useRef<string | null>(null);
  const tRef = useRef(t);
  tRef.current = t;
  useEffect(() => {
    const c = getUpdateController();
    if (!active || !c) return;
    let alive = true;
    const run = () => {
      void c.check().then((result) => {
        const state = c.get();
        if (!alive || result !== 'available' || state.phase !== 'available') return;
        if (state.info.version === announced.current) return;
        announced.current = state.info.version;
        toast.info(tRef.current('desktop:about.updateAvailable', { version: state.info.version }));
      });
    };
    const first = setTimeout(run, FIRST_CHECK_DELAY_MS);
    const hourly = setInterval(run, HOURLY_CHECK_MS);
    return () => {
      alive = false;
      clearTimeout(first);
      clearInterval(hourly);
    };
  }, [active]);
}
