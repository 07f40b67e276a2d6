// The compact window's details as the page accepts them.
import type { CompactArgs } from '../../bridge/types';

const CHECKS: Record<keyof CompactArgs, (value: string) => boolean> = {
  currency: (v) => /^[a-z0-9.]{1,32}$/.test(v),
  ticker: (v) => /^[A-Za-z0-9]{1,12}$/.test(v),
  // eslint-disable-next-line no-control-regex
  network: (v) => [...v].length >= 1 && [...v].length <= 48 && !/[<>"'\\\u0000-\u001f\u007f]/.test(v),
  address: (v) => /^[A-Za-z0-9]{10,128}$/.test(v),
};

function queryObject(query: string): Record<string, string> {
  const out: Record<string, string> = {};
  try {
    for (const [k, v] of new URLSearchParams(query)) out[k] = v;
  } catch {
    // An unreadable query has no parameters.
  }
  return out;
}

export function parseCompactArgs(injected: unknown, query: string): CompactArgs | null {
  const source: Record<string, unknown> =
    typeof injected === 'object' && injected !== null ? (injected as Record<string, unknown>) : queryObject(query);
  const args = {} as CompactArgs;
  for (const key of Object.keys(CHECKS) as (keyof CompactArgs)[]) {
    const raw = source[key];
    const value = typeof raw === 'string' ? raw.trim() : '';
    if (!CHECKS[key](value)) return null;
    args[key] = value;
  }
  return args;
}

export function isCompactWindow(query: string, injected: unknown): boolean {
  if (typeof injected === 'object' && injected !== null) return true;
  try {
    return new URLSearchParams(query).get('win') === 'receive-compact';
  } catch {
    return false;
  }
}
