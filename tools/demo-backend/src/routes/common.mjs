// Helpers shared by the route modules: the session gate, the user record and the idempotency store.

import { fail, SESSION_COOKIE } from "../errors.mjs";
import { verifyTotp } from "../totp.mjs";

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

export const text = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

// A user's one-time code; `codes` names the error codes for a missing and a wrong code.
export function checkOtp(user, code, { missing, invalid }) {
  const value = text(code).trim();
  if (!value) fail(422, missing);
  if (!user.otpSecret || !verifyTotp(user.otpSecret, value)) fail(422, invalid);
}

// Answers a replay of an Idempotency-Key with the first answer, and runs `work` only once.
export async function idempotent(ctx, user, work) {
  const key = ctx.headers["idempotency-key"];
  if (!key) return work();
  const id = `${user.uid}|${ctx.method}|${ctx.path}|${key}`;
  const seen = ctx.state.idempotency.get(id);
  if (seen) {
    const first = await seen;
    return { ...first, headers: { ...first.headers, "Idempotent-Replayed": "true" } };
  }
  const running = (async () => work())();
  ctx.state.idempotency.set(id, running);
  try {
    return await running;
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
