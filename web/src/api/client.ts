// The page's REST client: every call becomes one `api_call` command through the bridge.
import { getBridge } from '../bridge/registry';
import { toApiError } from '../bridge/errors';
import type { ApiCallRequest } from '../bridge/types';
import { backendClock } from './backendClock';
import { connectivityTracker } from './connectivity';
import { WEB_HOST } from './endpoints';
import {
  ApiRequestError,
  idempotencyKeyOf,
  toApiBody,
  toRequestError,
  toRequestParts,
  type RequestConfig,
  type RequestOptions,
} from './request';

export { ApiRequestError, failureCodes, isApiRequestError, isRefusal, toApiBody, toRequestError, toRequestParts } from './request';
export type { RequestOptions, RequestConfig } from './request';
export { connectivityTracker } from './connectivity';
export { backendClock, type BackendClock } from './backendClock';

export interface ApiResult<T = unknown> {
  data: T;
  status: number;
  headers: Record<string, string>;
  config: RequestConfig;
  tag?: string;
  // The answer of `sameAs` again: `data` is not sent then.
  unchanged: boolean;
}

interface AuthView {
  isAuthenticated: boolean;
  sessionVerified: boolean;
  loggingOut: boolean;
}

interface BoundStore {
  getState(): { auth: AuthView };
  dispatch(action: { type: string }): unknown;
}

let boundStore: BoundStore | null = null;

export function bindStore(store: BoundStore): void {
  boundStore = store;
}

export const NO_VERIFY_PATHS = ['/identity/', '/public/', '/push/'];

function markVerifiedAfter(path: string): void {
  if (!boundStore) return;
  const auth = boundStore.getState().auth;
  if (!auth.isAuthenticated || auth.sessionVerified || auth.loggingOut) return;
  if (NO_VERIFY_PATHS.some((part) => path.includes(part))) return;
  boundStore.dispatch({ type: 'auth/markSessionVerified' });
}

async function request<T>(method: string, url: string, data: unknown, options: RequestOptions = {}): Promise<ApiResult<T>> {
  const { path, query: urlQuery } = toRequestParts(url);
  const req: ApiCallRequest = { method, path };
  if (urlQuery || options.params) req.query = { ...(urlQuery ?? {}), ...(options.params ?? {}) };
  const body = toApiBody(data, options.headers);
  if (body) req.body = body;
  const idempotencyKey = idempotencyKeyOf(options.headers);
  if (idempotencyKey !== undefined) req.idempotencyKey = idempotencyKey;
  if (typeof options.timeout === 'number') req.timeoutMs = options.timeout;
  if (typeof options.skipAuthLogout === 'boolean') req.skipAuthLogout = options.skipAuthLogout;
  if (typeof options.sameAs === 'string') req.sameAs = options.sameAs;

  let answer;
  const sentAt = backendClock.now();
  try {
    answer = await getBridge().api<T>(req);
  } catch (error) {
    throw toRequestError(toApiError(error), url, method, options, connectivityTracker);
  }
  backendClock.observe(answer.headers?.date, sentAt, backendClock.now());
  connectivityTracker.reportSuccess();
  markVerifiedAfter(path);
  const result: ApiResult<T> = {
    data: answer.data,
    status: answer.status,
    headers: answer.headers ?? {},
    config: { ...options, url, method },
    unchanged: answer.unchanged === true,
  };
  if (typeof answer.tag === 'string') result.tag = answer.tag;
  return result;
}

export const apiClient = {
  defaults: { baseURL: `https://${WEB_HOST}/api/v2` },
  get: <T = unknown>(url: string, options?: RequestOptions) => request<T>('GET', url, options?.data, options),
  delete: <T = unknown>(url: string, options?: RequestOptions) => request<T>('DELETE', url, options?.data, options),
  post: <T = unknown>(url: string, body?: unknown, options?: RequestOptions) =>
    request<T>('POST', url, body === undefined ? options?.data : body, options),
  put: <T = unknown>(url: string, body?: unknown, options?: RequestOptions) =>
    request<T>('PUT', url, body === undefined ? options?.data : body, options),
  patch: <T = unknown>(url: string, body?: unknown, options?: RequestOptions) =>
    request<T>('PATCH', url, body === undefined ? options?.data : body, options),
};

export type SafeResult<T = unknown> =
  | { success: true; data: T; tag?: string; unchanged?: boolean }
  | { success: false; message: string; errors?: string[]; status?: number };

async function safely<T>(call: () => Promise<ApiResult<T>>): Promise<SafeResult<T>> {
  try {
    const result = await call();
    const ok: SafeResult<T> & { success: true } = { success: true, data: result.data };
    if (result.tag !== undefined) ok.tag = result.tag;
    if (result.unchanged) ok.unchanged = true;
    return ok;
  } catch (error) {
    const failure: SafeResult<T> & { success: false } = {
      success: false,
      message: (error instanceof Error && error.message) || 'Request failed',
    };
    if (error instanceof ApiRequestError) {
      if (error.apiErrorCodes) failure.errors = error.apiErrorCodes.map(String);
      if (error.response) failure.status = error.response.status;
    }
    return failure;
  }
}

export const safeApi = {
  get: <T = unknown>(url: string, options?: RequestOptions) => safely(() => apiClient.get<T>(url, options)),
  post: <T = unknown>(url: string, body?: unknown, options?: RequestOptions) => safely(() => apiClient.post<T>(url, body, options)),
  put: <T = unknown>(url: string, body?: unknown, options?: RequestOptions) => safely(() => apiClient.put<T>(url, body, options)),
  delete: <T = unknown>(url: string, options?: RequestOptions) => safely(() => apiClient.delete<T>(url, options)),
};
