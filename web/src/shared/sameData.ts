// Structural equality of JSON-like data (answers of the backend), and a reducer's way to keep the
// value it has when a refresh brings the same data again: nothing downstream rebuilds then.
import { isDraft, original } from '@reduxjs/toolkit';

export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    if (a.length !== other.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], other[i])) return false;
    return true;
  }
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  for (const key of keys) if (!Object.hasOwn(y, key) || !sameData(x[key], y[key])) return false;
  return true;
}

// The value as it was before this reducer ran (a draft's original), for comparing without drafts.
export function before<T>(value: T): T {
  return isDraft(value) ? (original(value as never) as T) : value;
}
