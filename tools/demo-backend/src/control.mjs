// The test-control API under /__demo (never under /api/v2): read the state, script faults, push
// stream messages, move money and transactions, and reset. Answers are JSON; the e-mail of a user
// is given as ?email=... (GET) or as "email" in the JSON body.

import * as dec from "./decimal.mjs";
import { fail } from "./errors.mjs";
import { DEMO_USERS } from "./seed.mjs";
import { hex } from "./state.mjs";
import { ACCOUNT_SIZES } from "./size.mjs";
import { newSecret, STEP_SECONDS, totp } from "./totp.mjs";

function userOf({ state, query, body }) {
  const email = body?.email ?? query?.email;
  if (!email) fail(400, "control.email_required");
  const user = state.userByEmail(email) ?? [...state.users.values()].find((u) => u.email === email);
  if (!user) fail(404, "control.user_not_found");
  return user;
}

function summary(user) {
  return { uid: user.uid, email: user.email, state: user.state, level: user.level, otp: user.otp, deleted: user.deleted };
}

function sessionRow(s) {
  return { id: s.id, session_key: s.key, uid: s.uid, csrf_token: s.csrf, device_uid: s.deviceUid, user_agent: s.userAgent, created_at: new Date(s.createdAt).toISOString() };
}

function parseBalances(given = {}) {
  const out = {};
  for (const [id, v] of Object.entries(given)) {
    const [balance, locked = "0.0"] = Array.isArray(v) ? v : [v];
    if (!dec.isDecimal(String(balance)) || !dec.isDecimal(String(locked))) fail(400, "control.invalid_amount");
    out[id] = { balance: dec.format(dec.parse(String(balance))), locked: dec.format(dec.parse(String(locked))) };
  }
  return out;
}

function createUser({ state, body }) {
  if (!body.email || !body.password) fail(400, "control.email_and_password_required");
  if (state.userByEmail(body.email)) fail(409, "control.user_exists");
  const otp = body.otp === true;
  const user = state.newUser({ email: body.email, password: body.password, otp, otpSecret: otp ? body.otpSecret ?? newSecret() : null, level: body.level ?? 2, state: body.state ?? "active" });
  for (const [id, b] of Object.entries(parseBalances(body.balances))) user.balances.set(id, b);
  // A pending user has the confirmation mail's token waiting, as after a sign-up.
  let confirmation = {};
  if (user.state === "pending") {
    user.emailToken = hex(16);
    state.emailTokens.set(user.emailToken, user.uid);
    confirmation = { confirmation_token: user.emailToken };
  }
  return { ...summary(user), otp_secret: user.otpSecret, ...confirmation };
}

function patchUser(ctx) {
  const user = userOf(ctx);
  const { body } = ctx;
  if (body.level !== undefined) user.level = Number(body.level);
  if (body.state !== undefined) user.state = String(body.state);
  if (body.withdrawHoldUntil !== undefined) user.withdrawHoldUntil = body.withdrawHoldUntil ? Date.parse(body.withdrawHoldUntil) : null;
  if (body.clearHistory) {
    user.transactions = [];
    user.conversions = [];
  }
  if (body.balances) for (const [id, b] of Object.entries(parseBalances(body.balances))) user.balances.set(id, b);
  return summary(user);
}

function otpCode(ctx) {
  const user = userOf(ctx);
  const secret = user.otpSecret ?? user.pendingOtpSecret;
  if (!secret) fail(409, "control.otp_not_enabled");
  // Real time, as a phone makes codes and the backend checks them, whatever its own clock says.
  const now = Date.now();
  return { code: totp(secret, now), secret, enabled: user.otp, expires_in: STEP_SECONDS - (Math.floor(now / 1000) % STEP_SECONDS) };
}

function addFault({ server, body }) {
  if (typeof body.path !== "string") fail(400, "control.path_required");
  const fault = {
    id: server.faults.length + 1,
    method: body.method ? String(body.method).toUpperCase() : null,
    path: new RegExp(body.path),
    source: body.path,
    status: body.status ?? 0,
    code: body.code ?? null,
    json: body.json ?? null,
    headers: body.headers ?? {},
    delayMs: body.delayMs ?? 0,
    dropStream: body.dropStream === true,
    lostAnswer: body.lostAnswer === true,
    hold: body.hold === true,
    remaining: body.times === undefined ? 1 : body.times <= 0 ? -1 : body.times,
  };
  // A held request waits until the faults are removed, however long that takes.
  if (fault.hold) fault.held = new Promise((resolve) => (fault.release = resolve));
  // The fault added last is tried first.
  server.faults.unshift(fault);
  return { id: fault.id };
}

const faultRow = (f) => ({
  id: f.id,
  method: f.method,
  path: f.source,
  status: f.status,
  delayMs: f.delayMs,
  dropStream: f.dropStream,
  lostAnswer: f.lostAnswer,
  hold: f.hold,
  remaining: f.remaining,
});

function requests({ server, query }) {
  let rows = server.requests;
  if (query.path) rows = rows.filter((r) => r.path.includes(query.path));
  if (query.method) rows = rows.filter((r) => r.method === query.method.toUpperCase());
  const limit = Math.max(parseInt(query.limit, 10) || 50, 1);
  return { requests: rows.slice(-limit) };
}

function push(ctx) {
  const user = userOf(ctx);
  const { body, server } = ctx;
  const sent = {};
  if (body.balances !== undefined) {
    sent.balances = body.balances === true ? server.stream.balances(user) : server.stream.publish(user.uid, "balances", body.balances);
  }
  if (body.deposit_address !== undefined) sent.deposit_address = server.stream.publish(user.uid, "deposit_address", body.deposit_address);
  if (body.inbox !== undefined) sent.inbox = server.stream.inbox(user, body.inbox);
  if (body.raw !== undefined) sent.raw = server.stream.publish(user.uid, Object.keys(body.raw)[0], Object.values(body.raw)[0]);
  return { sent };
}

function setBalance(ctx) {
  const user = userOf(ctx);
  const { body, state, server } = ctx;
  if (!state.currencyIds().has(body.currency)) fail(404, "control.currency_unknown");
  const row = user.balances.get(body.currency);
  const next = parseBalances({ [body.currency]: [body.balance ?? row.balance, body.locked ?? row.locked] })[body.currency];
  user.balances.set(body.currency, next);
  const sent = body.push === false ? 0 : server.stream.balances(user);
  return { currency: body.currency, ...next, sent };
}

// A deposit arriving: "submitted" counts confirmations and is credited after a few steps;
// "collected" is credited at once.
function deposit(ctx) {
  const user = userOf(ctx);
  const { body, state, server } = ctx;
  const found = state.findCurrency(body.currency);
  if (!found) fail(404, "control.currency_unknown");
  if (!dec.isDecimal(String(body.amount ?? "")) || !dec.isPositive(String(body.amount))) fail(400, "control.invalid_amount");
  const min = found.record.min_confirmations ?? 6;
  const target = body.state ?? "submitted";
  const tx = state.addTransaction(user, { type: "deposit", currency: body.currency, amount: String(body.amount), state: target === "collected" ? "submitted" : target, confirmations: 0 });
  if (target === "collected") server.setTransactionState(user, tx, "collected", { confirmations: min });
  else {
    server.notice(user, tx);
    if (target === "submitted" && body.progress !== false) server.progressDeposit(user, tx, min);
  }
  return tx;
}

function setTxState(ctx) {
  const user = userOf(ctx);
  const tx = user.transactions.find((t) => String(t.id) === ctx.params.id);
  if (!tx) fail(404, "control.transaction_not_found");
  ctx.server.setTransactionState(user, tx, String(ctx.body.state), { confirmations: ctx.body.confirmations });
  if (tx.type === "withdraw" && tx.state === "submitted") ctx.server.progressWithdrawal(user, tx);
  return tx;
}

function dropStream({ server, state, body }) {
  const user = body.email ? state.userByEmail(body.email) : null;
  const predicate = user ? (c) => c.uid === user.uid : () => true;
  const n = body.close ? server.stream.close(predicate) : server.stream.drop(predicate);
  return { closed: n };
}

// Fills a user (the two-factor demo user when none is named) to an account size; later resets
// keep the size.
function setSize({ server, body }) {
  if (!Object.hasOwn(ACCOUNT_SIZES, body.size)) fail(400, "control.size_unknown");
  server.size = body.size;
  return server.fill(body.size, body.email ?? DEMO_USERS[0].email);
}

// A conversion booked "pending" moves on: "done" settles it as booked, "failed" gives the money back.
function setConversionState(ctx) {
  const user = userOf(ctx);
  const row = user.conversions.find((c) => c.conversion_id === ctx.params.id || c.quote_id === ctx.params.id);
  if (!row) fail(404, "control.conversion_not_found");
  const next = String(ctx.body.state);
  if (!["done", "failed", "pending"].includes(next)) fail(400, "control.conversion_state_unknown");
  if (next === "failed" && row.state !== "failed") {
    ctx.state.adjust(user, row.to, { balance: `-${row.amount_out}` });
    ctx.state.adjust(user, row.from, { balance: row.amount_in });
    ctx.server.stream.balances(user);
  }
  row.state = next;
  return row;
}

function settings({ server, body }) {
  if (body.clock !== undefined && !Number.isFinite(body.clock)) fail(400, "control.clock_not_a_number");
  if (body.convertState !== undefined && !["done", "pending"].includes(body.convertState)) fail(400, "control.convert_state_unknown");
  for (const key of Object.keys(server.settings)) if (body[key] !== undefined) server.settings[key] = body[key];
  return server.settings;
}

export const controlRoutes = [
  ["GET", "/state", ({ state, server }) => ({ users: [...state.users.values()].map(summary), sessions: state.sessions.size, stream: server.stream.count(), settings: server.settings })],
  ["POST", "/reset", ({ server }) => (server.reset(), { ok: true })],
  ["GET", "/demo-users", () => ({ users: DEMO_USERS.map((u) => ({ email: u.email, password: u.password, otp: u.otp })) })],
  ["GET", "/users", ({ state }) => ({ users: [...state.users.values()].map(summary) })],
  ["POST", "/users", createUser],
  ["PATCH", "/user", patchUser],
  ["GET", "/otp", otpCode],
  ["GET", "/balances", (ctx) => ({ balances: ctx.state.balanceRows(userOf(ctx)) })],
  ["POST", "/balance", setBalance],
  ["GET", "/transactions", (ctx) => ({ transactions: userOf(ctx).transactions })],
  ["GET", "/withdrawals", (ctx) => ({ withdrawals: userOf(ctx).transactions.filter((t) => t.type === "withdraw") })],
  ["POST", "/transactions/:id/state", setTxState],
  ["POST", "/conversions/:id/state", setConversionState],
  ["POST", "/deposit", deposit],
  ["GET", "/beneficiaries", (ctx) => ({ beneficiaries: userOf(ctx).beneficiaries })],
  ["GET", "/conversions", (ctx) => ({ conversions: userOf(ctx).conversions })],
  ["GET", "/sessions", (ctx) => ({ sessions: [...ctx.state.sessions.values()].filter((s) => !ctx.query.email || s.uid === userOf(ctx).uid).map(sessionRow) })],
  ["GET", "/devices", (ctx) => ({ devices: [...ctx.state.devices.values()].filter((d) => !ctx.query.email || d.owner === userOf(ctx).uid).map(({ token, pin, ...d }) => ({ ...d, pin })) })],
  ["GET", "/outbox", ({ state, query }) => ({ mails: state.outbox.filter((m) => !query.email || m.to === query.email) })],
  ["GET", "/requests", requests],
  ["DELETE", "/requests", ({ server }) => ((server.requests = []), { ok: true })],
  ["GET", "/faults", ({ server }) => ({ faults: server.faults.map(faultRow) })],
  ["POST", "/faults", addFault],
  ["DELETE", "/faults", ({ server }) => (server.clearFaults(), { ok: true })],
  ["POST", "/push", push],
  ["GET", "/stream", ({ server }) => ({ connections: [...server.stream.clients].map((c) => ({ uid: c.uid, streams: c.streams, user_agent: c.userAgent })) })],
  ["POST", "/stream/drop", dropStream],
  ["POST", "/size", setSize],
  ["GET", "/settings", ({ server }) => server.settings],
  ["POST", "/settings", settings],
];
