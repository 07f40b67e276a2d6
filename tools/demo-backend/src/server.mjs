// The HTTP side: the REST API under /api/v2, the private stream's upgrade, and the test-control
// API under /__demo. Listens on 127.0.0.1 only.

import http from "node:http";

import { apiRoutes } from "./api.mjs";
import { fail, HttpError, SESSION_COOKIE } from "./errors.mjs";
import { controlRoutes } from "./control.mjs";
import * as dec from "./decimal.mjs";
import { DEMO_USERS } from "./seed.mjs";
import { fillAccount } from "./size.mjs";
import { DemoState, txHash } from "./state.mjs";
import { Stream } from "./stream.mjs";

export const API_PREFIX = "/api/v2";
const MAX_BODY = 1024 * 1024;
const REQUEST_LOG_SIZE = 200;


function parseCookies(header) {
  const out = {};
  for (const part of String(header ?? "").split(";")) {
    const i = part.indexOf("=");
    if (i > 0) out[part.slice(0, i).trim()] = part.slice(i + 1).trim();
  }
  return out;
}

// Text fields of a multipart/form-data body (RFC 7578), also in the name*=utf-8'' form.
export function parseMultipart(buffer, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType);
  if (!m) throw new HttpError(400, "request.invalid_body");
  const boundary = `--${m[1] ?? m[2].trim()}`;
  const text = buffer.toString("utf8");
  const fields = {};
  for (const part of text.split(boundary).slice(1)) {
    if (part.startsWith("--")) break;
    const sep = part.indexOf("\r\n\r\n");
    if (sep < 0) continue;
    const head = part.slice(0, sep);
    let value = part.slice(sep + 4);
    if (value.endsWith("\r\n")) value = value.slice(0, -2);
    const star = /name\*=utf-8''([^;\r\n]+)/i.exec(head);
    const plain = /name="([^"]*)"/i.exec(head);
    const name = star ? decodeURIComponent(star[1]) : plain?.[1];
    if (name !== undefined) fields[name] = value;
  }
  return fields;
}

function parseBody(buffer, contentType) {
  if (buffer.length === 0) return null;
  const type = String(contentType ?? "");
  if (type.includes("multipart/form-data")) return parseMultipart(buffer, type);
  if (type.includes("application/x-www-form-urlencoded")) return Object.fromEntries(new URLSearchParams(buffer.toString("utf8")));
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    throw new HttpError(400, "request.invalid_json");
  }
}

function compileRoutes(routes) {
  return routes.map(([method, pattern, handler]) => {
    const names = [];
    const source = pattern.replace(/:([a-z_]+)/gi, (_m, name) => {
      names.push(name);
      return "([^/]+)";
    });
    return { method, regex: new RegExp(`^${source}$`), names, handler };
  });
}

function match(routes, method, path) {
  let pathMatched = false;
  for (const r of routes) {
    const m = r.regex.exec(path);
    if (!m) continue;
    pathMatched = true;
    if (r.method !== method) continue;
    const params = {};
    r.names.forEach((n, i) => (params[n] = decodeURIComponent(m[i + 1])));
    return { route: r, params };
  }
  return { route: null, pathMatched };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const DEFAULT_SETTINGS = {
  // "pin": new recipients wait for the PIN of the e-mail (see the outbox); "auto": active at once.
  beneficiaryActivation: "pin",
  // "live", "rehearsal" or null (conversion unavailable).
  convertMode: "live",
  // Time between the steps of a withdrawal or a deposit on its way; 0 keeps them where they are.
  stepMs: 4000,
  // The backend's clock against the real one (ms; -3600000: an hour behind). Every date it makes
  // and the Date header of every answer follow it; one-time codes stay on real time.
  clock: 0,
  // The state an accepted conversion is booked in: "done", or "pending" until moved by the
  // control API.
  convertState: "done",
};

export class DemoServer {
  constructor({ clock = () => Date.now(), log = () => {}, size = "small", clockOffsetMs = 0 } = {}) {
    this.clockOffsetMs = clockOffsetMs;
    this.state = new DemoState({ clock: () => clock() + (this.settings?.clock ?? this.clockOffsetMs) });
    this.size = size;
    this.log = log;
    this.settings = { ...DEFAULT_SETTINGS, clock: clockOffsetMs };
    this.timers = new Set();
    this.faults = []; // {method, path (RegExp), status, json, delayMs, hold, remaining, dropStream}
    this.requests = []; // the last requests of the API, newest last
    this.api = compileRoutes(apiRoutes);
    this.control = compileRoutes(controlRoutes);
    this.server = http.createServer((req, res) => this.handle(req, res).catch((e) => this.crash(res, e)));
    this.stream = new Stream(this);
    this.server.on("upgrade", (req, socket, head) => this.stream.upgrade(req, socket, head));
    this.fill();
  }

  // The two-factor demo user at the server's account size (ACCOUNT_SIZES).
  fill(size = this.size, email = DEMO_USERS[0].email) {
    const user = this.state.userByEmail(email);
    if (!user) fail(404, "control.user_not_found");
    return fillAccount(this.state, user, size);
  }

  listen(port = 0) {
    return new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, "127.0.0.1", () => {
        this.server.off("error", reject);
        const { port: bound } = this.server.address();
        this.url = `http://127.0.0.1:${bound}`;
        resolve(this.url);
      });
    });
  }

  async close() {
    this.clearTimers();
    this.stream.closeAll();
    this.server.closeAllConnections?.();
    await new Promise((r) => this.server.close(() => r()));
  }

  reset() {
    this.clearTimers();
    this.state.reset();
    this.settings = { ...DEFAULT_SETTINGS, clock: this.clockOffsetMs };
    this.clearFaults();
    this.requests = [];
    this.stream.closeAll();
    this.fill();
  }

  later(ms, fn) {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      try {
        fn();
      } catch (e) {
        this.log(`error in a timer: ${e.stack || e}`);
      }
    }, ms);
    this.timers.add(timer);
  }

  clearTimers() {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
  }

  mail(user, text, data = {}) {
    this.state.mail(user, text, data);
    this.log(`mail to ${user.email}: ${text}`);
  }

  // The inbox notice that goes with a change of a transaction.
  notice(user, tx) {
    this.stream.inbox(user, { type: tx.type, id: tx.id, currency: tx.currency, amount: tx.amount, state: tx.state, at: tx.updated_at });
  }

  // Moves a transaction to a state, settles the money of a final state and tells the stream.
  setTransactionState(user, tx, next, { confirmations } = {}) {
    const previous = tx.state;
    tx.state = tx.aasm_state = next;
    tx.updated_at = this.state.iso();
    if (confirmations !== undefined) tx.confirmations = confirmations;
    const gross = dec.add(tx.amount, tx.fee);
    if (tx.type === "withdraw") {
      const open = !["succeed", "failed", "rejected", "canceled"].includes(previous);
      if (open && next === "succeed") this.state.adjust(user, tx.currency, { locked: `-${gross}` });
      if (open && ["failed", "rejected", "canceled"].includes(next)) this.state.adjust(user, tx.currency, { balance: gross, locked: `-${gross}` });
      if (["processing", "confirming", "succeed"].includes(next) && !tx.txid) tx.txid = txHash(tx.currency);
    } else if (tx.type === "deposit" && next === "collected" && previous !== "collected") {
      this.state.adjust(user, tx.currency, { balance: tx.amount });
    }
    if (next === "succeed" || next === "collected") tx.completed_at = tx.updated_at;
    this.stream.balances(user);
    this.notice(user, tx);
  }

  // A withdrawal on its own: submitted → processing → confirming → succeed.
  progressWithdrawal(user, tx) {
    const step = this.settings.stepMs;
    if (!step) return;
    const path = ["processing", "confirming", "succeed"];
    path.forEach((next, i) =>
      this.later(step * (i + 1), () => {
        // Moved elsewhere meanwhile (settled, held back, awaiting approval): it stays there.
        if (["failed", "rejected", "canceled", "succeed", "skipped", "accepted", "errored", "refunding"].includes(tx.state)) return;
        this.setTransactionState(user, tx, next, { confirmations: next === "succeed" ? 12 : next === "confirming" ? 3 : 0 });
      }),
    );
  }

  // A deposit on its way: seen (submitted, counting confirmations) → collected.
  progressDeposit(user, tx, minConfirmations) {
    const step = this.settings.stepMs;
    if (!step) return;
    const counts = [Math.ceil(minConfirmations / 2), minConfirmations];
    counts.forEach((n, i) =>
      this.later(step * (i + 1), () => {
        if (tx.state !== "submitted") return;
        if (n >= minConfirmations) this.setTransactionState(user, tx, "collected", { confirmations: n });
        else {
          tx.confirmations = n;
          tx.updated_at = this.state.iso();
          this.notice(user, tx);
        }
      }),
    );
  }

  crash(res, error) {
    this.log(`error: ${error.stack || error}`);
    if (!res.headersSent) this.send(res, 500, { errors: ["server.internal_error"] });
    else res.end();
  }

  send(res, status, json, headers = {}) {
    const body = json === undefined || json === null ? "" : JSON.stringify(json);
    // Dated by the backend's own clock, as a real backend's answers are.
    res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store", Date: new Date(this.state.now()).toUTCString(), ...headers });
    res.end(body);
  }

  readBody(req) {
    return new Promise((resolve, reject) => {
      const chunks = [];
      let size = 0;
      req.on("data", (c) => {
        size += c.length;
        if (size > MAX_BODY) {
          reject(new HttpError(413, "request.too_large"));
          req.destroy();
          return;
        }
        chunks.push(c);
      });
      req.on("end", () => resolve(Buffer.concat(chunks)));
      req.on("error", reject);
    });
  }

  // The session a request's cookie names, or null.
  sessionOf(req) {
    const id = parseCookies(req.headers.cookie)[SESSION_COOKIE];
    const session = id ? this.state.sessions.get(id) : null;
    if (!session) return null;
    const user = this.state.users.get(session.uid);
    if (!user || user.deleted) return null;
    return { session, user };
  }

  // Removes every fault; the requests a hold keeps waiting go on as usual.
  clearFaults() {
    for (const f of this.faults) f.release?.();
    this.faults = [];
  }

  takeFault(method, path) {
    for (const f of this.faults) {
      if (f.remaining === 0) continue;
      if (f.method && f.method !== method) continue;
      if (!f.path.test(path)) continue;
      if (f.remaining > 0) f.remaining -= 1;
      return f;
    }
    return null;
  }

  async handle(req, res) {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname.startsWith("/__demo/")) return this.handleControl(req, res, url);
    if (!url.pathname.startsWith(`${API_PREFIX}/`)) return this.send(res, 404, { errors: ["not_found"] });
    const path = url.pathname.slice(API_PREFIX.length);
    const method = req.method.toUpperCase();
    const raw = await this.readBody(req).catch((e) => e);
    const record = {
      at: Date.now(),
      method,
      path,
      query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers },
      body: null,
      status: 0,
    };
    this.requests.push(record);
    if (this.requests.length > REQUEST_LOG_SIZE) this.requests.shift();

    const fault = this.takeFault(method, path);
    if (fault?.delayMs) await sleep(fault.delayMs);
    if (fault?.hold) await fault.held;
    if (fault?.dropStream) this.stream.closeAll();
    if (fault?.status && !fault.lostAnswer) {
      record.status = fault.status;
      this.log(`${method} ${path} -> ${fault.status} (scripted)`);
      return this.send(res, fault.status, fault.json ?? (fault.status >= 400 ? { errors: [fault.code ?? `server.scripted_${fault.status}`] } : {}), fault.headers);
    }

    try {
      if (raw instanceof Error) throw raw;
      const body = parseBody(raw, req.headers["content-type"]);
      record.body = body;
      const { route, params, pathMatched } = match(this.api, method, path);
      if (!route) fail(pathMatched ? 405 : 404, pathMatched ? "request.method_not_allowed" : "request.not_found");
      const ctx = {
        req,
        server: this,
        state: this.state,
        method,
        path,
        params,
        query: record.query,
        body: body ?? {},
        headers: req.headers,
        auth: this.sessionOf(req),
        cookies: [],
      };
      const answer = await route.handler(ctx);
      const { status = 200, json = null, headers = {} } = answer ?? {};
      if (ctx.cookies.length) headers["Set-Cookie"] = ctx.cookies;
      record.status = status;
      this.log(`${method} ${path} -> ${status}`);
      if (fault?.lostAnswer) return this.loseAnswer(res, fault, record);
      this.send(res, status, json, headers);
    } catch (e) {
      if (!(e instanceof HttpError)) throw e;
      record.status = e.status;
      this.log(`${method} ${path} -> ${e.status} ${e.codes.join(",")}`);
      this.send(res, e.status, { errors: e.codes, ...e.extra });
    }
  }

  // The request has run; its answer never reaches the client: the scripted status stands in, or
  // without one the connection is cut.
  loseAnswer(res, fault, record) {
    this.log(`${record.method} ${record.path} -> answer lost (scripted${fault.status ? ` ${fault.status}` : ""})`);
    if (fault.status) {
      record.status = fault.status;
      return this.send(res, fault.status, fault.json ?? { errors: [fault.code ?? `server.scripted_${fault.status}`] }, fault.headers);
    }
    record.status = 0;
    res.socket?.destroy();
  }

  async handleControl(req, res, url) {
    const method = req.method.toUpperCase();
    const path = url.pathname.slice("/__demo".length);
    try {
      const body = parseBody(await this.readBody(req), req.headers["content-type"] || "application/json") ?? {};
      const { route, params } = match(this.control, method, path);
      if (!route) fail(404, "control.not_found");
      const answer = await route.handler({ server: this, state: this.state, params, query: Object.fromEntries(url.searchParams), body });
      this.send(res, 200, answer ?? { ok: true });
    } catch (e) {
      if (e instanceof HttpError) return this.send(res, e.status, { errors: e.codes, ...e.extra });
      this.send(res, 400, { errors: ["control.bad_request"], message: e.message });
    }
  }
}

export async function startDemoServer({ port = 0, clock, log, size, clockOffsetMs } = {}) {
  const server = new DemoServer({ clock, log, size, clockOffsetMs });
  await server.listen(port);
  return server;
}
