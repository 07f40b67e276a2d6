// The page's one error type for failed native commands.
import type { ApiErrorValue } from './types';

function messageOf(error: ApiErrorValue): string {
  if (typeof error.message === 'string' && error.message !== '') return error.message;
  const status = typeof error.status === 'number' && error.status !== 0 ? ` ${error.status}` : '';
  return `${String(error.kind)}${status}`;
}

export class BridgeError extends Error {
  readonly error: ApiErrorValue;

  constructor(error: ApiErrorValue) {
    super(messageOf(error));
    this.name = 'BridgeError';
    this.error = error;
  }
}

export function isBridgeError(value: unknown): value is BridgeError {
  return value instanceof BridgeError;
}

function hasKind(value: unknown): value is Record<string, unknown> & { kind: unknown } {
  return typeof value === 'object' && value !== null && 'kind' in value;
}

function textOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  try {
    return String(value);
  } catch {
    return 'unknown error';
  }
}

// Callers read `codes` as an array; an error value whose `codes` is missing or not an array of
// texts is completed to keep them from failing on it.
function withCodes(value: Record<string, unknown>): ApiErrorValue {
  const codes = Array.isArray(value.codes) ? value.codes.filter((c): c is string => typeof c === 'string') : [];
  if (Array.isArray(value.codes) && codes.length === value.codes.length) return value as unknown as ApiErrorValue;
  return { ...(value as unknown as ApiErrorValue), codes };
}

function bridgeValue(message: string): ApiErrorValue {
  return { kind: 'bridge', codes: [], message };
}

export function normalizeBridgeError(value: unknown): BridgeError {
  if (value instanceof BridgeError) return value;
  if (hasKind(value)) return new BridgeError(withCodes(value));
  if (typeof value === 'string') {
    try {
      const parsed: unknown = JSON.parse(value);
      if (hasKind(parsed)) return new BridgeError(withCodes(parsed));
    } catch {
      // Not JSON: the text itself is the message.
    }
    return new BridgeError(bridgeValue(value));
  }
  return new BridgeError(bridgeValue(textOf(value)));
}

export function toApiError(value: unknown): ApiErrorValue {
  if (value instanceof BridgeError) return value.error;
  if (hasKind(value)) return withCodes(value);
  return bridgeValue(textOf(value));
}
