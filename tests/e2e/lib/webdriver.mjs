// A small W3C WebDriver client over Node's fetch: only the commands the suite uses.

import { timedOwn } from "./timing.mjs";

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(command, status, error, message) {
    super(`${command}: ${error || `HTTP ${status}`}${message ? `: ${message}` : ""}`);
    this.status = status;
    this.error = error;
  }
}

function request(base, method, path, body, timeoutMs) {
  return timedOwn("command", () => send(base, method, path, body, timeoutMs));
}

async function send(base, method, path, body, timeoutMs) {
  const command = `${method} ${path}`;
  let res;
  try {
    res = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (e) {
    throw new WebDriverError(command, 0, e.name === "TimeoutError" ? "timeout" : "unreachable", e.message);
  }
  const text = await res.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(command, res.status, "invalid answer", text.slice(0, 200));
  }
  const value = parsed?.value;
  if (!res.ok) {
    throw new WebDriverError(command, res.status, value?.error, value?.message);
  }
  return value;
}

// One WebDriver server (WebKitWebDriver) at `base`, e.g. "http://127.0.0.1:4444".
export class Driver {
  constructor(base) {
    this.base = base;
  }

  async ready() {
    try {
      const v = await request(this.base, "GET", "/status", undefined, 2000);
      return v?.ready !== false;
    } catch {
      return false;
    }
  }

  async newSession(alwaysMatch, timeoutMs = 60000) {
    const v = await request(this.base, "POST", "/session", { capabilities: { alwaysMatch } }, timeoutMs);
    return new Session(this.base, v.sessionId, v.capabilities);
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
    this.closed = false;
  }

  cmd(method, path, body, timeoutMs = 60000) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  setTimeouts(t) {
    return this.cmd("POST", "/timeouts", t);
  }
  url() {
    return this.cmd("GET", "/url");
  }
  title() {
    return this.cmd("GET", "/title");
  }
  // Runs `script` (a function body) in the page; `arguments` holds `args`.
  execute(script, ...args) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }
  // Like execute; the script ends by calling `arguments[arguments.length - 1](value)`.
  executeAsync(script, ...args) {
    return this.cmd("POST", "/execute/async", { script, args });
  }

  // The element's reference, or null when nothing matches.
  async find(css) {
    try {
      const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
      return v[ELEMENT_KEY];
    } catch (e) {
      if (e.error === "no such element") return null;
      throw e;
    }
  }
  text(element) {
    return this.cmd("GET", `/element/${element}/text`);
  }
  displayed(element) {
    return this.cmd("GET", `/element/${element}/displayed`);
  }

  // Ends the session; WebKitWebDriver then ends the application it launched.
  async close() {
    if (this.closed) return;
    this.closed = true;
    await this.cmd("DELETE", "", undefined, 20000);
  }
}

// A wait only catches a hang: on a loaded machine every step may take many times its usual time,
// so no wait gives up sooner than this.
const MIN_WAIT_MS = 30000;

// Polls `probe` until it answers a truthy value; that value is returned.
export function waitFor(what, probe, options) {
  return timedOwn("wait", () => poll(what, probe, options), what);
}

async function poll(what, probe, { timeoutMs = MIN_WAIT_MS, intervalMs = 100 } = {}) {
  timeoutMs = Math.max(timeoutMs, MIN_WAIT_MS);
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
      last = undefined;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${last ? ` (${last.message})` : ""}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}
