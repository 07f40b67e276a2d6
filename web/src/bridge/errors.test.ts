import { describe, expect, it } from 'vitest';
import { BridgeError, isBridgeError, normalizeBridgeError, toApiError } from './errors';

describe('normalizeBridgeError', () => {
  const locked = { kind: 'locked', codes: [], message: 'session locked' };

  it.each([
    ['an error value object', locked, locked],
    ['the JSON text of an error value', JSON.stringify(locked), locked],
    ['a text that is not JSON', 'Command x not found', { kind: 'bridge', codes: [], message: 'Command x not found' }],
    ['JSON text without kind', '{"a":1}', { kind: 'bridge', codes: [], message: '{"a":1}' }],
    ['JSON text of null', 'null', { kind: 'bridge', codes: [], message: 'null' }],
    ['an Error', new Error('boom'), { kind: 'bridge', codes: [], message: 'boom' }],
    ['a number', 42, { kind: 'bridge', codes: [], message: '42' }],
    ['undefined', undefined, { kind: 'bridge', codes: [], message: 'undefined' }],
    ['an object with kind but no codes', { kind: 'http', status: 500 }, { kind: 'http', status: 500, codes: [] }],
    ['codes that are not an array', { kind: 'network', codes: 'x' }, { kind: 'network', codes: [] }],
  ])('wraps %s', (_name, input, expected) => {
    const result = normalizeBridgeError(input);
    expect(result).toBeInstanceOf(BridgeError);
    expect(result).toBeInstanceOf(Error);
    expect(result.name).toBe('BridgeError');
    expect(result.error).toEqual(expected);
  });

  it('returns a BridgeError unchanged', () => {
    const error = new BridgeError({ kind: 'timeout', codes: [] });
    expect(normalizeBridgeError(error)).toBe(error);
  });
});

describe('BridgeError message', () => {
  it.each([
    [{ kind: 'http', status: 404, codes: [] }, 'http 404'],
    [{ kind: 'http', status: 503, codes: ['x'] }, 'http 503'],
    [{ kind: 'http', status: 0, codes: [] }, 'http'],
    [{ kind: 'network', codes: [] }, 'network'],
    [{ kind: 'locked', codes: [], message: 'session locked' }, 'session locked'],
    [{ kind: 'http', status: 500, codes: [], message: '' }, 'http 500'],
  ])('%j gives %s', (value, message) => {
    expect(new BridgeError(value).message).toBe(message);
  });
});

describe('toApiError', () => {
  it('unwraps, passes through and converts', () => {
    const value = { kind: 'http', status: 401, codes: ['jwt.decode_and_verify'] };
    expect(toApiError(new BridgeError(value))).toBe(value);
    expect(toApiError(value)).toBe(value);
    expect(toApiError(new TypeError('bad'))).toEqual({ kind: 'bridge', codes: [], message: 'bad' });
    expect(toApiError('text')).toEqual({ kind: 'bridge', codes: [], message: 'text' });
    // A kind without codes keeps its kind; callers can still read codes.
    expect(toApiError({ kind: 'timeout' })).toEqual({ kind: 'timeout', codes: [] });
    expect(isBridgeError(normalizeBridgeError('x'))).toBe(true);
    expect(isBridgeError(new Error('x'))).toBe(false);
  });
});
