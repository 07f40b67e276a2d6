// The core's description of the application (version, platform, device name); empty until it
// answers, and outside the shell.
import { useEffect, useState } from 'react';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { AppInfo } from '../../bridge/types';

export function useAppInfo(): Partial<AppInfo> {
  const [info, setInfo] = useState<Partial<AppInfo>>({});
  useEffect(() => {
    if (!hasBridge()) return;
    let alive = true;
    getBridge()
      .appInfo()
      .then((answer) => alive && setInfo(answer ?? {}))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);
  return info;
}
