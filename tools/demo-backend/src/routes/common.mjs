// Helpers shared by the route modules: the session gate, the user record and the idempotency store.

import { fail, SESSION_COOKIE } from "../errors.mjs";

export const ok = (json, status = 200, headers = {}) => ({ status, json, headers });

// The signed-in user of a request; every state-changing request must carry the session's CSRF token.
export function requireUser(ctx) {
  if (!ctx.auth) fail(401, "authz.invalid_session");
  const { session, user } = ctx.auth;
  if (ctx.method !== "GET" && ctx.headers["x-csrf-token"] !== session.csrf) fail(401, "authz.csrf_token_mismatch");
  if (user.state === "pending" && !ctx.allowPending) fail(401, "authz.user_not_active");
  session.lastSeenAt = ctx.state.now();
  return { session, user };
}

export function userJson(user) {
  return {
    uid: user.uid,
    email: user.email,
    state: user.state,
    level: user.level,
    otp: user.otp,
    role: user.role,
    username: null,
    referral_uid: null,
    data: null,
    profiles: [],
    phones: [],
    labels: [],
    created_at: new Date(user.createdAt).toISOString(),
    updated_at: new Date(user.createdAt).toISOString(),
  };
}

// Starts a server session for the user: the cookie goes on the answer, the CSRF token in it.
export function signIn(ctx, user, { deviceUid = null } = {}) {
  const session = ctx.state.newSession(user, {
    userAgent: String(ctx.headers["user-agent"] ?? ""),
    deviceUid,
    ip: ctx.req.socket.remoteAddress ?? "127.0.0.1",
  });
  ctx.cookies.push(`${SESSION_COOKIE}=${session.id}; Path=/; HttpOnly; SameSite=Lax`);
  user.activity.push(ctx.state.activityRow(user, "login", session.userAgent));
  return { ...userJson(user), csrf_token: session.csrf };
}

// A device's PIN, checked at the device sign-in and for a PIN change alike: one count of wrong
// PINs, reset by a right one; the fifth wrong PIN in a row revokes the device.
const PIN_ATTEMPTS = 5;
export function checkDevicePin(device, pin, status) {
  if (text(pin) === device.pin) {
    device.pinFailures = 0;
    return;
  }
  device.pinFailures += 1;
  if (device.pinFailures >= PIN_ATTEMPTS) {
    device.revoked = true;
    fail(status, "identity.session.device.revoked");
  }
  fail(status, "identity.session.device.invalid_pin");
}

export const text = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

// What a request asks for, for comparing replays (one-time codes differ between tries).
function fingerprint(body) {
  const { otp, otp_code, ...rest } = body && typeof body === "object" ? body : {};
  return JSON.stringify(Object.keys(rest).sort().map((k) => [k, rest[k]]));
}

// Answers a replay of an Idempotency-Key with the first answer and runs `work` only once; the
// same key with a different request is refused with `mismatchCode`.
export async function idempotent(ctx, user, work, mismatchCode = "request.idempotency_key_mismatch") {
  const key = ctx.headers["idempotency-key"];
  if (!key) return work();
  const id = `${user.uid}|${ctx.method}|${ctx.path}|${key}`;
  const print = fingerprint(ctx.body);
  const seen = ctx.state.idempotency.get(id);
  if (seen) {
    if (seen.print !== print) fail(422, mismatchCode);
    const first = await seen.answer;
    return { ...first, headers: { ...first.headers, "Idempotent-Replayed": "true" } };
  }
  const answer = (async () => work())();
  ctx.state.idempotency.set(id, { print, answer });
  try {
    return await answer;
  } catch (e) {
    // A refused request may be sent again with the same key.
    ctx.state.idempotency.delete(id);
    throw e;
  }
}

export function paginate(rows, query, defaultLimit = 100) {
  const limit = Math.min(Math.max(parseInt(query.limit, 10) || defaultLimit, 1), 1000);
  const page = Math.max(parseInt(query.page, 10) || 1, 1);
  const slice = rows.slice((page - 1) * limit, page * limit);
  return { slice, headers: { "X-Total": String(rows.length), "X-Per-Page": String(limit), "X-Page": String(page) } };
}
