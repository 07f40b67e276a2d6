// Sign-up, sign-in (password and one-time code, or device and PIN), e-mail confirmation and sign-out.

import crypto from "node:crypto";

import { fail } from "../errors.mjs";
import { hex } from "../state.mjs";
import { verifyTotp } from "../totp.mjs";
import { checkDevicePin, ok, signIn, text } from "./common.mjs";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function passwordMatches(user, password) {
  const a = Buffer.from(String(user.password));
  const b = Buffer.from(text(password));
  return a.length === b.length && crypto.timingSafeEqual(a, b);
}

function login(ctx) {
  const { email, password, otp_code: otpCode } = ctx.body;
  if (!text(email) || !text(password)) fail(400, "identity.session.invalid_params");
  const user = ctx.state.userByEmail(email);
  if (!user || !passwordMatches(user, password)) fail(401, "identity.session.invalid_params");
  if (user.state === "banned") fail(401, "identity.session.banned");
  if (user.otp) {
    if (!text(otpCode)) fail(401, "identity.session.missing_otp");
    if (!verifyTotp(user.otpSecret, text(otpCode))) fail(403, "identity.session.invalid_otp");
  }
  return ok(signIn(ctx, user));
}

function deviceLogin(ctx) {
  const { device_uid: deviceUid, device_token: token, pin } = ctx.body;
  const device = ctx.state.devices.get(text(deviceUid));
  if (!device || !text(token)) fail(401, "identity.session.device.invalid_params");
  const a = Buffer.from(device.token);
  const b = Buffer.from(text(token));
  if (a.length !== b.length || !crypto.timingSafeEqual(a, b)) fail(401, "identity.session.device.invalid_params");
  const user = ctx.state.users.get(device.owner);
  if (!user || user.deleted) fail(401, "identity.session.deleted");
  if (device.revoked) fail(401, "identity.session.device.revoked");
  checkDevicePin(device, pin, 401);
  device.lastUsedAt = ctx.state.now();
  return ok(signIn(ctx, user, { deviceUid: device.uid }));
}

function logout(ctx) {
  if (!ctx.auth) fail(401, "authz.invalid_session");
  const { session } = ctx.auth;
  if (ctx.headers["x-csrf-token"] !== session.csrf) fail(401, "authz.csrf_token_mismatch");
  ctx.state.sessions.delete(session.id);
  ctx.server.stream.close((c) => c.sessionId === session.id, 1000);
  ctx.cookies.push("_barong_session=; Path=/; Max-Age=0");
  return ok({});
}

const PASSWORD_RULES = [/.{8,}/, /[A-ZÇĞİÖŞÜ]/, /\d/, /[^A-Za-z0-9ÇĞİÖŞÜçğıöşü]/];

function register(ctx) {
  const { email, password } = ctx.body;
  if (!EMAIL.test(text(email))) fail(422, "email.invalid");
  if (text(password).length > 72) fail(422, "password.too_long");
  if (!PASSWORD_RULES.every((r) => r.test(text(password)))) fail(422, "password.weak");
  if (ctx.state.userByEmail(email)) fail(422, "email.taken");
  const user = ctx.state.newUser({ email: text(email).trim(), password: text(password), state: "pending", level: 0 });
  user.createdAt = ctx.state.now();
  sendConfirmation(ctx, user);
  return ok(signIn(ctx, user), 201);
}

// A new confirmation token replaces the previous one; the "mail" carries the confirmation link.
function sendConfirmation(ctx, user) {
  if (user.emailToken) ctx.state.emailTokens.delete(user.emailToken);
  user.emailToken = hex(16);
  ctx.state.emailTokens.set(user.emailToken, user.uid);
  const link = `vorlowallet://accounts/confirmation?confirmation_token=${user.emailToken}`;
  ctx.server.mail(user, `Confirm your e-mail address: ${link}`, { token: user.emailToken, link });
}

function generateCode(ctx) {
  const user = ctx.state.userByEmail(ctx.body.email);
  // The same answer whether or not the address is known, as a real service gives.
  if (user && user.state === "pending") sendConfirmation(ctx, user);
  return ok({}, 201);
}

function confirmCode(ctx) {
  const uid = ctx.state.emailTokens.get(text(ctx.body.token));
  const user = uid ? ctx.state.users.get(uid) : null;
  if (!user) fail(422, "identity.user.invalid_token");
  ctx.state.emailTokens.delete(text(ctx.body.token));
  user.emailToken = null;
  user.state = "active";
  user.level = Math.max(user.level, 1);
  return ok(signIn(ctx, user), 201);
}

export const routes = [
  ["POST", "/barong/identity/sessions", login],
  ["DELETE", "/barong/identity/sessions", logout],
  ["POST", "/barong/identity/sessions/device", deviceLogin],
  ["POST", "/barong/identity/users", register],
  ["POST", "/barong/identity/users/email/generate_code", generateCode],
  ["POST", "/barong/identity/users/email/confirm_code", confirmCode],
  ["GET", "/barong/identity/ping", () => ok({ ping: "pong" })],
];
