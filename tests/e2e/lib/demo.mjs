// The stateful demo backend (tools/demo-backend) as a scenario's backend, with helpers over its
// test-control API (/__demo/...). See tools/demo-backend/README.md for the users and the data.

import fs from "node:fs";
import path from "node:path";

import { startListening, stopProcess } from "./process.mjs";

export const DEMO_PASSWORD = "Demo-pass-2026";
// `otp`: two-factor is on, so a sign-in takes the current one-time code (control.otp).
export const DEMO_USERS = {
  twoFactor: { email: "demo-2fa@vorlo.test", password: DEMO_PASSWORD, otp: true },
  plain: { email: "demo@vorlo.test", password: DEMO_PASSWORD },
  // A new account with nothing in it yet.
  empty: { email: "demo-new@vorlo.test", password: DEMO_PASSWORD },
};

// Calls of the control API: each answers the parsed JSON or throws with the answer's text.
export class DemoControl {
  constructor(url) {
    this.url = url;
  }

  async request(method, route, body) {
    const res = await fetch(`${this.url}/__demo${route}`, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`demo control ${method} ${route}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  get(route, query = {}) {
    const q = new URLSearchParams(query).toString();
    return this.request("GET", q ? `${route}?${q}` : route);
  }
  post(route, body = {}) {
    return this.request("POST", route, body);
  }

  reset() {
    return this.post("/reset");
  }
  // The current one-time code of a user with two-factor on.
  async otp(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/otp", { email })).code;
  }
  // A scripted fault: {path (regular expression over the path after /api/v2), method?, status?,
  // code?, json?, delayMs?, times? (default 1; 0 = always), dropStream?, lostAnswer?}.
  fault(fault) {
    return this.post("/faults", fault);
  }
  clearFaults() {
    return this.request("DELETE", "/faults");
  }
  settings(values) {
    return this.post("/settings", values);
  }
  async requests(query = {}) {
    return (await this.get("/requests", query)).requests;
  }
  async lastRequest(pathPart, method) {
    const rows = await this.requests({ path: pathPart, ...(method ? { method } : {}), limit: 1 });
    return rows[0] ?? null;
  }
  async withdrawals(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/withdrawals", { email })).withdrawals;
  }
  async transactions(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/transactions", { email })).transactions;
  }
  async beneficiaries(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/beneficiaries", { email })).beneficiaries;
  }
  async balances(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/balances", { email })).balances;
  }
  async sessions(email) {
    return (await this.get("/sessions", email ? { email } : {})).sessions;
  }
  async devices(email) {
    return (await this.get("/devices", email ? { email } : {})).devices;
  }
  async conversions(email = DEMO_USERS.twoFactor.email) {
    return (await this.get("/conversions", email ? { email } : {})).conversions;
  }
  async outbox(email) {
    return (await this.get("/outbox", email ? { email } : {})).mails;
  }
  async streamConnections() {
    return (await this.get("/stream")).connections;
  }
  // Sets a balance and sends the account's balances on the stream.
  setBalance(email, currency, balance, locked) {
    return this.post("/balance", { email, currency, balance, ...(locked === undefined ? {} : { locked }) });
  }
  // A deposit arriving ({state: "submitted"} counts confirmations, "collected" credits at once).
  deposit(email, currency, amount, extra = {}) {
    return this.post("/deposit", { email, currency, amount, ...extra });
  }
  setTransactionState(email, id, state, extra = {}) {
    return this.post(`/transactions/${id}/state`, { email, state, ...extra });
  }
  // Stream messages: {balances: true | [...], deposit_address: {...}, inbox: {...}}.
  push(email, messages) {
    return this.post("/push", { email, ...messages });
  }
  // Cuts the stream (a lost network) or, with close, ends it with a close frame.
  dropStream({ email, close = false } = {}) {
    return this.post("/stream/drop", { ...(email ? { email } : {}), close });
  }
  createUser(fields) {
    return this.post("/users", fields);
  }
  patchUser(email, fields) {
    return this.request("PATCH", "/user", { email, ...fields });
  }
}

export async function startDemoBackend(repoRoot, { logFile, port = 0 }) {
  const main = path.join(repoRoot, "tools/demo-backend/src/main.mjs");
  if (!fs.existsSync(path.join(repoRoot, "tools/demo-backend/node_modules/ws"))) {
    throw new Error("the demo backend's packages are missing (tests/e2e/run.sh installs them)");
  }
  const { child, url } = await startListening(process.execPath, [main, String(port)], { logFile, what: "the demo backend" });
  child.stdout.resume();
  return { url, control: new DemoControl(url), stop: () => stopProcess(child) };
}
