// Pure pieces of the REST client: splitting a url, building the body and the error.
import type { ApiBody, ApiErrorValue } from '../bridge/types';
import type { ConnectivityTracker } from './connectivity';

export interface RequestOptions {
  params?: Record<string, unknown>;
  headers?: Record<string, unknown>;
  data?: unknown;
  timeout?: number;
  skipAuthLogout?: boolean;
  // The tag of an answer the caller holds (ApiResult.tag): the same answer comes back `unchanged`.
  sameAs?: string;
}

export type RequestConfig = RequestOptions & { url: string; method: string };

export function toRequestParts(url: string): { path: string; query: Record<string, string> | null } {
  let rest = String(url);
  if (/^https?:\/\//i.test(rest)) {
    const at = rest.indexOf('/api/v2');
    if (at >= 0) {
      rest = rest.slice(at + '/api/v2'.length);
    } else {
      const afterScheme = rest.indexOf('//') + 2;
      const slash = rest.indexOf('/', afterScheme);
      rest = slash >= 0 ? rest.slice(slash) : '';
    }
  }
  const hash = rest.indexOf('#');
  if (hash >= 0) rest = rest.slice(0, hash);
  let query: Record<string, string> | null = null;
  const question = rest.indexOf('?');
  if (question >= 0) {
    query = {};
    for (const [key, value] of new URLSearchParams(rest.slice(question + 1))) query[key] = value;
    rest = rest.slice(0, question);
  }
  if (!rest.startsWith('/')) rest = `/${rest}`;
  return { path: rest, query };
}

function headerValue(headers: Record<string, unknown> | undefined, name: string): unknown {
  if (!headers) return undefined;
  const wanted = name.toLowerCase();
  for (const [key, value] of Object.entries(headers)) if (key.toLowerCase() === wanted) return value;
  return undefined;
}

export function idempotencyKeyOf(headers: Record<string, unknown> | undefined): string | undefined {
  const value = headerValue(headers, 'Idempotency-Key');
  return value === undefined || value === null ? undefined : String(value);
}

export function toApiBody(data: unknown, headers?: Record<string, unknown>): ApiBody | undefined {
  if (data === null || data === undefined) return undefined;
  if (typeof FormData !== 'undefined' && data instanceof FormData) {
    const form: [string, string][] = [];
    data.forEach((value, name) => form.push([name, typeof value === 'string' ? value : value.name]));
    return { form };
  }
  if (data instanceof URLSearchParams) return { form: [...data.entries()] };
  const contentType = headerValue(headers, 'Content-Type');
  if (
    typeof data === 'object' &&
    typeof contentType === 'string' &&
    (contentType.includes('multipart/form-data') || contentType.includes('x-www-form-urlencoded'))
  ) {
    const form: [string, string][] = [];
    for (const [name, value] of Object.entries(data as Record<string, unknown>)) {
      if (value === null || value === undefined) continue;
      form.push([name, typeof value === 'object' ? JSON.stringify(value) : String(value)]);
    }
    return { form };
  }
  return { json: data };
}

const STATUS_MESSAGES: Record<number, string> = {
  400: 'Bad request - invalid parameters',
  401: 'Unauthorized access',
  403: 'Access forbidden',
  404: 'Resource not found',
  429: 'Too many requests - please try again later',
  500: 'Server error - please try again later',
  503: 'Service unavailable - please try again later',
};

export interface RequestErrorResponse {
  status: number;
  data?: unknown;
  headers: Record<string, string>;
}

export class ApiRequestError extends Error {
  apiError: ApiErrorValue;
  config: RequestConfig;
  code?: string;
  request?: Record<string, never>;
  response?: RequestErrorResponse;
  apiErrorCodes?: string[];

  constructor(message: string, apiError: ApiErrorValue, config: RequestConfig) {
    super(message);
    this.name = 'ApiRequestError';
    this.apiError = apiError;
    this.config = config;
  }
}

export function isApiRequestError(value: unknown): value is ApiRequestError {
  return value instanceof ApiRequestError;
}

// Whether a failed call carries the backend's own verdict (a 4xx answer). A 5xx, a time-out or a
// lost answer says nothing of what the backend did: the truth has to be read again.
export function isRefusal(failure: unknown): boolean {
  const status = failure instanceof ApiRequestError ? failure.response?.status : undefined;
  return typeof status === 'number' && status >= 400 && status < 500;
}

// The error codes of a failed call's answer.
export function failureCodes(failure: unknown): string[] {
  if (!(failure instanceof ApiRequestError)) return [];
  if (failure.apiErrorCodes?.length) return failure.apiErrorCodes;
  const errors = (failure.response?.data as { errors?: unknown } | undefined)?.errors;
  return Array.isArray(errors) ? errors.filter((c): c is string => typeof c === 'string') : [];
}

export function toRequestError(
  error: ApiErrorValue,
  url: string,
  method: string,
  options: RequestOptions,
  tracker: ConnectivityTracker,
): ApiRequestError {
  const codes = Array.isArray(error.codes) ? error.codes : [];
  let message = 'An unexpected error occurred';
  const effects: ((e: ApiRequestError) => void)[] = [];
  switch (error.kind) {
    case 'timeout':
      message = 'Request timeout - please check your connection';
      effects.push((e) => (e.code = 'ECONNABORTED'));
      break;
    case 'http':
      if (typeof error.status === 'number') {
        const status = error.status;
        message = STATUS_MESSAGES[status] ?? `Server error (${status})`;
        tracker.reportSuccess();
        effects.push((e) => {
          const response: RequestErrorResponse = {
            status,
            headers: typeof error.retryAfterS === 'number' ? { 'retry-after': String(error.retryAfterS) } : {},
          };
          if (error.data !== undefined) response.data = error.data;
          else if (codes.length > 0) response.data = { errors: codes };
          e.response = response;
        });
      } else if (error.message) {
        message = error.message;
      }
      break;
    case 'network':
      message = 'Network error - please check your connection';
      effects.push((e) => (e.request = {}));
      tracker.reportNetworkError();
      break;
    case 'locked':
      message = 'Session locked';
      break;
    case 'forbidden_path':
      message = `Forbidden path: ${url}`;
      break;
    default:
      if (error.message) message = error.message;
  }
  const result = new ApiRequestError(message, { ...error, codes }, { ...options, url, method });
  for (const effect of effects) effect(result);
  const dataErrors = (error.data as { errors?: unknown } | null | undefined)?.errors;
  if (codes.length > 0) result.apiErrorCodes = codes;
  else if (Array.isArray(dataErrors)) result.apiErrorCodes = dataErrors.map((c) => String(c));
  return result;
}
