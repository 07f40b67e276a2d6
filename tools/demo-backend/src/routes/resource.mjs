// The signed-in user's own records: profile, password, two-factor, devices, sessions, activity and
// the account's closure.

import QRCode from "qrcode";

import * as dec from "../decimal.mjs";
import { fail } from "../errors.mjs";
import { hex } from "../state.mjs";
import { newSecret, otpauthUrl, verifyTotp } from "../totp.mjs";
import { checkDevicePin, ok, requireUser, text, userJson } from "./common.mjs";

const PIN = /^\d{6}$/;
const DEVICE_LIMIT = 5;
const SESSION_LIFETIME_S = 24 * 3600;
const OTP_ATTEMPTS = 5;

// The user's code for a resource request: missing, empty, wrong and too many attempts differ.
function checkUserOtp(user, code) {
  if (code === undefined || code === null) fail(422, "resource.user.missing_otp_code");
  if (text(code).trim() === "") fail(422, "resource.user.empty_otp_code");
  if (user.otpFailures >= OTP_ATTEMPTS) fail(429, "resource.user.too_many_otp_attempts");
  if (!verifyTotp(user.otpSecret, text(code).trim())) {
    user.otpFailures += 1;
    fail(422, "resource.user.invalid_otp");
  }
  user.otpFailures = 0;
}

function me(ctx) {
  const { user } = requireUser({ ...ctx, allowPending: true });
  return ok(userJson(user));
}

function changePassword(ctx) {
  const { user, session } = requireUser(ctx);
  const { old_password: oldPassword, new_password: next, confirm_password: confirm, otp_code: code } = ctx.body;
  if (text(oldPassword) !== user.password) fail(422, "resource.password.prev_pass_not_correct");
  if (text(next) === user.password) fail(422, "resource.password.no_change_provided");
  if (text(next) !== text(confirm)) fail(422, "resource.password.doesnt_match");
  if (text(next).length > 72) fail(422, "password.too_long");
  const rules = [/.{8,}/, /[A-ZÇĞİÖŞÜ]/, /[a-zçğıöşü]/, /\d/, /[^A-Za-z0-9ÇĞİÖŞÜçğıöşü]/];
  if (!rules.every((r) => r.test(text(next)))) {
    fail(422, "password.requirements");
  }
  if (/^(password|qwerty|12345678)/i.test(text(next))) fail(422, "password.weak");
  if (user.otp) checkUserOtp(user, code);
  user.password = text(next);
  // Other sessions end and every device's PIN sign-in is switched off.
  const dropped = ctx.state.dropSessions((s) => s.uid === user.uid && s.id !== session.id);
  ctx.server.stream.close((c) => dropped.some((s) => s.id === c.sessionId), 1000);
  for (const d of ctx.state.devices.values()) if (d.owner === user.uid && d.uid !== session.deviceUid) d.revoked = true;
  return ok({});
}

function security(ctx) {
  const { user } = requireUser(ctx);
  const devices = liveDevices(ctx, user);
  return ok({ otp: user.otp, devices: devices.length, password_updated_at: null });
}

function activity(ctx) {
  const { user } = requireUser(ctx);
  const topic = ctx.params.topic;
  const rows = user.activity.filter((a) => topic === "all" || a.topic === topic).slice().reverse();
  return ok(rows);
}

// Two-factor: a secret is generated, then enabled by its first code; disabling needs a code too.
async function generateQr(ctx) {
  const { user } = requireUser(ctx);
  if (user.otp) fail(422, "resource.user.otp_already_enabled");
  user.pendingOtpSecret = newSecret();
  const url = otpauthUrl(user.pendingOtpSecret, user.email);
  const png = await QRCode.toBuffer(url, { type: "png", margin: 2, width: 320 });
  return ok({ data: { barcode: png.toString("base64"), url } });
}

function enableOtp(ctx) {
  const { user } = requireUser(ctx);
  if (user.otp) fail(422, "resource.user.otp_already_enabled");
  if (!user.pendingOtpSecret) fail(422, "resource.user.otp_not_generated");
  if (!verifyTotp(user.pendingOtpSecret, text(ctx.body.code).trim())) fail(422, "resource.user.invalid_otp");
  user.otpSecret = user.pendingOtpSecret;
  user.pendingOtpSecret = null;
  user.otp = true;
  return ok({});
}

function disableOtp(ctx) {
  const { user } = requireUser(ctx);
  if (!user.otp) fail(422, "resource.user.otp_not_enabled");
  if (!verifyTotp(user.otpSecret, text(ctx.body.code).trim())) fail(422, "resource.user.invalid_otp");
  user.otp = false;
  user.otpSecret = null;
  // PIN sign-in needs two-factor: the devices go with it.
  for (const d of ctx.state.devices.values()) if (d.owner === user.uid) d.revoked = true;
  return ok({});
}

function verifyOtp(ctx) {
  const { user } = requireUser(ctx);
  if (!user.otp) fail(422, "resource.user.otp_not_enabled");
  if (!verifyTotp(user.otpSecret, text(ctx.body.code).trim())) fail(422, "resource.user.invalid_otp");
  return ok({});
}

function deviceJson(device, session) {
  return {
    device_uid: device.uid,
    name: device.name,
    platform: device.platform,
    created_at: new Date(device.createdAt).toISOString(),
    last_used_at: device.lastUsedAt ? new Date(device.lastUsedAt).toISOString() : "",
    current: session?.deviceUid === device.uid,
  };
}

const liveDevices = (ctx, user) => [...ctx.state.devices.values()].filter((d) => d.owner === user.uid && !d.revoked);

function listDevices(ctx) {
  const { user, session } = requireUser(ctx);
  return ok(liveDevices(ctx, user).map((d) => deviceJson(d, session)));
}

function registerDevice(ctx) {
  const { user } = requireUser(ctx);
  const { pin, name, otp_code: code } = ctx.body;
  if (!user.otp) fail(422, "resource.device.otp_required");
  if (!PIN.test(text(pin))) fail(422, "resource.device.invalid_pin_format");
  if (text(code).trim() === "") fail(422, "resource.device.missing_otp_code");
  if (user.otpFailures >= OTP_ATTEMPTS) fail(429, "resource.device.too_many_otp_attempts");
  if (!verifyTotp(user.otpSecret, text(code).trim())) {
    user.otpFailures += 1;
    fail(422, "resource.device.invalid_otp");
  }
  user.otpFailures = 0;
  if (liveDevices(ctx, user).length >= DEVICE_LIMIT) fail(422, "resource.device.limit_reached");
  const ua = String(ctx.headers["user-agent"] ?? "");
  const device = {
    uid: hex(16),
    owner: user.uid,
    token: hex(32),
    pin: text(pin),
    name: text(name).slice(0, 64) || "Vorlo Wallet Desktop",
    platform: /darwin|mac/i.test(ua) ? "macos" : /windows/i.test(ua) ? "windows" : /linux/i.test(ua) ? "linux" : "desktop",
    createdAt: ctx.state.now(),
    lastUsedAt: null,
    revoked: false,
    pinFailures: 0,
  };
  ctx.state.devices.set(device.uid, device);
  return ok({ device_uid: device.uid, device_token: device.token, name: device.name }, 201);
}

function revokeDevice(ctx) {
  const { user } = requireUser(ctx);
  const device = ctx.state.devices.get(ctx.params.uid);
  if (!device || device.owner !== user.uid || device.revoked) fail(404, "resource.device.not_found");
  device.revoked = true;
  const dropped = ctx.state.dropSessions((s) => s.deviceUid === device.uid);
  ctx.server.stream.close((c) => dropped.some((s) => s.id === c.sessionId), 1000);
  return ok({});
}

function changePin(ctx) {
  const { user } = requireUser(ctx);
  const device = ctx.state.devices.get(ctx.params.uid);
  if (!device || device.owner !== user.uid) fail(404, "resource.device.not_found");
  if (device.revoked) fail(422, "identity.session.device.revoked");
  const { old_pin: oldPin, new_pin: newPin } = ctx.body;
  if (!PIN.test(text(newPin))) fail(422, "resource.device.invalid_pin_format");
  checkDevicePin(device, oldPin, 422);
  device.pin = text(newPin);
  return ok({});
}

function sessionJson(s, current) {
  return {
    session_key: s.key,
    user_agent: s.userAgent,
    user_ip: s.ip,
    created_at: Math.floor(s.createdAt / 1000),
    expire_time: Math.floor(s.lastSeenAt / 1000) + SESSION_LIFETIME_S,
    current: s.id === current.id,
    device_uid: s.deviceUid,
  };
}

function listSessions(ctx) {
  const { user, session } = requireUser(ctx);
  const rows = [...ctx.state.sessions.values()].filter((s) => s.uid === user.uid).map((s) => sessionJson(s, session));
  return ok(rows);
}

function endSession(ctx) {
  const { user } = requireUser(ctx);
  const target = [...ctx.state.sessions.values()].find((s) => s.uid === user.uid && s.key === ctx.params.key);
  if (!target) fail(404, "resource.session.not_found");
  ctx.state.sessions.delete(target.id);
  ctx.server.stream.close((c) => c.sessionId === target.id, 1000);
  return ok({});
}

function revokeOthers(ctx) {
  const { user, session } = requireUser(ctx);
  const dropped = ctx.state.dropSessions((s) => s.uid === user.uid && s.id !== session.id);
  ctx.server.stream.close((c) => dropped.some((s) => s.id === c.sessionId), 1000);
  let devices = 0;
  for (const d of ctx.state.devices.values()) {
    if (d.owner === user.uid && !d.revoked && d.uid !== session.deviceUid) {
      d.revoked = true;
      devices += 1;
    }
  }
  return ok({ revoked_sessions: dropped.length, revoked_devices: devices });
}

// Closing the account: refused while money or transfers remain, except the dust the user gave up.
const PENDING_WITHDRAW = new Set(["prepared", "submitted", "accepted", "processing", "confirming", "under_review", "to_reject", "skipped"]);
const PENDING_DEPOSIT = new Set(["submitted", "processing", "fee_processing", "aml_processing", "aml_suspicious", "confirming", "accepted"]);

function closureBlockers(ctx, user, waived) {
  const blockers = [];
  const funded = [];
  for (const [currency, b] of user.balances) {
    const waiver = waived.get(currency);
    if (dec.isPositive(b.locked)) funded.push(currency);
    else if (dec.isPositive(b.balance) && !(waiver && dec.cmp(waiver, b.balance) === 0)) funded.push(currency);
  }
  if (funded.length) blockers.push({ code: "balance", count: funded.length, currencies: funded });
  const withdrawals = user.transactions.filter((t) => t.type === "withdraw" && PENDING_WITHDRAW.has(t.state)).length;
  const deposits = user.transactions.filter((t) => t.type === "deposit" && PENDING_DEPOSIT.has(t.state)).length;
  if (withdrawals) blockers.push({ code: "withdraw_pending", count: withdrawals, currencies: [] });
  if (deposits) blockers.push({ code: "deposit_pending", count: deposits, currencies: [] });
  return blockers;
}

function waivedDust(ctx, user) {
  const list = ctx.body.waived_dust;
  const waived = new Map();
  if (list === undefined || list === null) return waived;
  if (!Array.isArray(list) || list.length > 20) fail(422, "resource.user.invalid_waived_dust");
  for (const row of list) {
    const currency = text(row?.currency).toLowerCase();
    const balance = text(row?.balance);
    const held = user.balances.get(currency);
    if (!held || !dec.isDecimal(balance) || waived.has(currency) || dec.cmp(held.balance, balance) !== 0) {
      fail(422, "resource.user.invalid_waived_dust");
    }
    // Only what is worth at most one dollar can be given up.
    if (dec.cmp(dec.mul(balance, ctx.state.priceOf(currency), 18), "1") > 0) fail(422, "resource.user.invalid_waived_dust");
    waived.set(currency, balance);
  }
  return waived;
}

function deleteAccount(ctx) {
  const { user } = requireUser({ ...ctx, allowPending: true });
  const { password, otp_code: code } = ctx.body;
  if (text(password) !== user.password) fail(422, "resource.user.invalid_password");
  if (user.otp) checkUserOtp(user, code);
  const waived = waivedDust(ctx, user);
  const blockers = closureBlockers(ctx, user, waived);
  if (blockers.length) fail(422, "resource.user.closure_blocked", { blockers });
  user.deleted = true;
  user.state = "deleted";
  const dropped = ctx.state.dropSessions((s) => s.uid === user.uid);
  ctx.server.stream.close((c) => dropped.some((s) => s.id === c.sessionId), 1000);
  for (const d of ctx.state.devices.values()) if (d.owner === user.uid) d.revoked = true;
  ctx.cookies.push("_barong_session=; Path=/; Max-Age=0");
  return ok({});
}

export const routes = [
  ["GET", "/barong/resource/users/me", me],
  ["DELETE", "/barong/resource/users/me", deleteAccount],
  ["PUT", "/barong/resource/users/password", changePassword],
  ["GET", "/barong/resource/users/security", security],
  ["PUT", "/barong/resource/users/security", security],
  ["GET", "/barong/resource/users/activity/:topic", activity],
  ["POST", "/barong/resource/otp/generate_qrcode", generateQr],
  ["POST", "/barong/resource/otp/enable", enableOtp],
  ["POST", "/barong/resource/otp/disable", disableOtp],
  ["POST", "/barong/resource/otp/verify", verifyOtp],
  ["GET", "/barong/resource/devices", listDevices],
  ["POST", "/barong/resource/devices", registerDevice],
  ["GET", "/barong/resource/devices/sessions", listSessions],
  ["DELETE", "/barong/resource/devices/sessions/:key", endSession],
  ["POST", "/barong/resource/devices/revoke_others", revokeOthers],
  ["DELETE", "/barong/resource/devices/:uid", revokeDevice],
  ["PUT", "/barong/resource/devices/:uid/pin", changePin],
];
