import { describe, expect, it, vi } from 'vitest';
import { createConnectivityTracker } from './connectivity';
import { toApiBody, toRequestError, toRequestParts } from './request';

describe('toRequestParts', () => {
  it.each([
    ['https://web.example/api/v2/peatio/public/currencies?x=1#top', '/peatio/public/currencies', { x: '1' }],
    ['HTTPS://Host.Example/peatio/account/balances', '/peatio/account/balances', null],
    ['http://host.example', '/', null],
    ['peatio/account/beneficiaries?currency=btc', '/peatio/account/beneficiaries', { currency: 'btc' }],
    ['/a?k=1&k=2&e=%20x', '/a', { k: '2', e: ' x' }],
    ['/a#frag?no=1', '/a', null],
    ['/api/v2/keep', '/api/v2/keep', null],
    ['', '/', null],
  ])('%s', (url, path, query) => {
    expect(toRequestParts(url)).toEqual({ path, query });
  });
});

describe('toApiBody', () => {
  it('keeps form data in insertion order', () => {
    const form = new FormData();
    form.append('b', '2');
    form.append('a', '1');
    form.append('b', '3');
    expect(toApiBody(form)).toEqual({ form: [['b', '2'], ['a', '1'], ['b', '3']] });
    expect(toApiBody(new URLSearchParams('x=1&y=2'))).toEqual({ form: [['x', '1'], ['y', '2']] });
  });

  it.each([
    [null, undefined, undefined],
    [undefined, undefined, undefined],
    [{ a: 1 }, undefined, { json: { a: 1 } }],
    ['text', undefined, { json: 'text' }],
    [0, undefined, { json: 0 }],
    [
      { email: 'e', skip: null, gone: undefined, n: 5, ok: true },
      { 'content-type': 'multipart/form-data; boundary=x' },
      { form: [['email', 'e'], ['n', '5'], ['ok', 'true']] },
    ],
    [{ a: 'b' }, { 'Content-Type': 'application/x-www-form-urlencoded' }, { form: [['a', 'b']] }],
    [{ a: 'b' }, { 'Content-Type': 'application/json' }, { json: { a: 'b' } }],
  ])('toApiBody(%j, %j)', (data, headers, expected) => {
    expect(toApiBody(data, headers)).toEqual(expected);
  });
});

describe('toRequestError', () => {
  const call = (error: Parameters<typeof toRequestError>[0], tracker = createConnectivityTracker()) =>
    toRequestError(error, '/peatio/x', 'GET', { timeout: 5 }, tracker);

  it.each([
    [400, 'Bad request - invalid parameters'],
    [401, 'Unauthorized access'],
    [403, 'Access forbidden'],
    [404, 'Resource not found'],
    [429, 'Too many requests - please try again later'],
    [500, 'Server error - please try again later'],
    [503, 'Service unavailable - please try again later'],
    [502, 'Server error (502)'],
    [418, 'Server error (418)'],
  ])('http %i says %s', (status, message) => {
    expect(call({ kind: 'http', status, codes: [] }).message).toBe(message);
  });

  it('builds the response of an http error', () => {
    const withCode = call({ kind: 'http', status: 422, codes: ['a'], retryAfterS: 30 });
    expect(withCode.response).toEqual({ status: 422, data: { errors: ['a'] }, headers: { 'retry-after': '30' } });
    expect(withCode.apiErrorCodes).toEqual(['a']);
    expect(withCode.config).toEqual({ timeout: 5, url: '/peatio/x', method: 'GET' });
    const withData = call({ kind: 'http', status: 422, codes: [], data: { errors: ['x.y', 7] } });
    expect(withData.response).toEqual({ status: 422, data: { errors: ['x.y', 7] }, headers: {} });
    expect(withData.apiErrorCodes).toEqual(['x.y', '7']);
    const bare = call({ kind: 'http', status: 500, codes: [] });
    expect(bare.response).toEqual({ status: 500, headers: {} });
    expect(bare.apiErrorCodes).toBeUndefined();
  });

  it.each([
    [{ kind: 'timeout', codes: [] }, 'Request timeout - please check your connection', { code: 'ECONNABORTED' }],
    [{ kind: 'network', codes: [], message: 'connect' }, 'Network error - please check your connection', { request: {} }],
    [{ kind: 'locked', codes: [] }, 'Session locked', {}],
    [{ kind: 'forbidden_path', codes: [] }, 'Forbidden path: /peatio/x', {}],
    [{ kind: 'bridge', codes: [], message: 'forbidden window' }, 'forbidden window', {}],
    [{ kind: 'bridge', codes: [] }, 'An unexpected error occurred', {}],
    [{ kind: 'weird', codes: [] }, 'An unexpected error occurred', {}],
  ])('%j', (error, message, extra) => {
    const result = call(error);
    expect(result.name).toBe('ApiRequestError');
    expect(result.message).toBe(message);
    expect(result).toMatchObject(extra);
    expect(result.response).toBeUndefined();
    expect(result.apiError.kind).toBe(error.kind);
  });

  it('tolerates an error value without codes', () => {
    const result = call({ kind: 'http', status: 404 } as never);
    expect(result.apiError.codes).toEqual([]);
    expect(result.message).toBe('Resource not found');
  });

  it('feeds the connectivity tracker', () => {
    const tracker = createConnectivityTracker(() => 1000);
    const seen = vi.fn();
    tracker.subscribe(seen);
    seen.mockClear();
    call({ kind: 'network', codes: [] }, tracker);
    expect(tracker.isOnline()).toBe(true);
    // An HTTP answer proves the backend is reachable and resets the count.
    call({ kind: 'http', status: 500, codes: [] }, tracker);
    call({ kind: 'network', codes: [] }, tracker);
    expect(tracker.isOnline()).toBe(true);
    call({ kind: 'timeout', codes: [] }, tracker);
    call({ kind: 'locked', codes: [] }, tracker);
    expect(tracker.isOnline()).toBe(true);
    call({ kind: 'network', codes: [] }, tracker);
    expect(tracker.isOnline()).toBe(false);
    call({ kind: 'network', codes: [] }, tracker);
    // One notice for the 500 (success) and one for going offline.
    expect(seen.mock.calls).toEqual([
      [true, 1000],
      [false, 1000],
    ]);
    tracker.set(true);
    expect(seen).toHaveBeenLastCalledWith(true, 1000);
    call({ kind: 'network', codes: [] }, tracker);
    expect(tracker.isOnline()).toBe(true);
  });
});
