// An answer with an HTTP error status and the backend's error codes ({"errors": [...]}).

export class HttpError extends Error {
  constructor(status, codes, extra = {}) {
    super(`http ${status}`);
    this.status = status;
    this.codes = Array.isArray(codes) ? codes : [codes];
    this.extra = extra;
  }
}

export function fail(status, codes, extra) {
  throw new HttpError(status, codes, extra);
}

export const SESSION_COOKIE = "_barong_session";
