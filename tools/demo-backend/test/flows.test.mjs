// The demo backend's main flows over real HTTP and WebSocket on 127.0.0.1.

import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";

import WebSocket from "ws";

import { startDemoServer } from "../src/server.mjs";
import { base32Encode, totp } from "../src/totp.mjs";

const TWO_FA = "demo-2fa@vorlo.test";
const PLAIN = "demo@vorlo.test";
const NEW = "demo-new@vorlo.test";
const PASSWORD = "Demo-pass-2026";

let server;
let base;

before(async () => {
  server = await startDemoServer();
  base = server.url;
});
after(() => server.close());
beforeEach(() => {
  server.reset();
  server.settings.stepMs = 0;
});

// A client that keeps the session cookie and sends the CSRF token as the application does.
class Client {
  constructor() {
    this.cookie = null;
    this.csrf = null;
  }

  async call(method, path, body, headers = {}) {
    const h = { ...headers };
    if (this.cookie) h.Cookie = this.cookie;
    if (this.csrf && method !== "GET") h["X-CSRF-Token"] = this.csrf;
    if (body !== undefined) h["Content-Type"] = "application/json";
    const res = await fetch(`${base}/api/v2${path}`, { method, headers: h, body: body === undefined ? undefined : JSON.stringify(body) });
    const set = res.headers.get("set-cookie");
    const m = set && /_barong_session=([^;]*)/.exec(set);
    if (m) this.cookie = m[1] ? `_barong_session=${m[1]}` : null;
    const text = await res.text();
    const data = text ? JSON.parse(text) : null;
    if (data?.csrf_token) this.csrf = data.csrf_token;
    return { status: res.status, data, headers: res.headers };
  }

  async login(email, password = PASSWORD) {
    const user = server.state.userByEmail(email);
    const otp_code = user.otp ? totp(user.otpSecret) : undefined;
    const r = await this.call("POST", "/barong/identity/sessions", { email, password, ...(otp_code ? { otp_code } : {}) });
    assert.equal(r.status, 200, JSON.stringify(r.data));
    return r.data;
  }
}

const codeOf = (email) => totp(server.state.userByEmail(email).otpSecret);
const balanceOf = (email, currency) => server.state.userByEmail(email).balances.get(currency);

test("one-time codes follow RFC 6238 (SHA-1 test vectors, 6 digits)", () => {
  const secret = base32Encode(Buffer.from("12345678901234567890"));
  for (const [seconds, code] of [[59, "287082"], [1111111109, "081804"], [1234567890, "005924"], [2000000000, "279037"]]) {
    assert.equal(totp(secret, seconds * 1000), code, `T=${seconds}`);
  }
});

describe("password sign-in", () => {
  test("asks for the code, refuses a wrong one, and signs in with the right one", async () => {
    const c = new Client();
    const cases = [
      [{ email: TWO_FA, password: "wrong" }, 401, "identity.session.invalid_params"],
      [{ email: TWO_FA, password: PASSWORD }, 401, "identity.session.missing_otp"],
      [{ email: TWO_FA, password: PASSWORD, otp_code: String((Number(codeOf(TWO_FA)) + 1) % 1000000).padStart(6, "0") }, 403, "identity.session.invalid_otp"],
    ];
    for (const [body, status, code] of cases) {
      const r = await c.call("POST", "/barong/identity/sessions", body);
      assert.deepEqual([r.status, r.data.errors], [status, [code]], JSON.stringify(body));
      assert.equal(c.cookie, null, "a refused sign-in sets no session cookie");
    }
    const r = await c.call("POST", "/barong/identity/sessions", { email: TWO_FA, password: PASSWORD, otp_code: codeOf(TWO_FA) });
    assert.equal(r.status, 200);
    assert.equal(r.data.otp, true);
    assert.match(r.data.uid, /^[A-Za-z0-9]+$/);
    assert.match(r.data.csrf_token, /^[0-9a-f]{32}$/);
    assert.equal((await c.call("GET", "/barong/resource/users/me")).data.email, TWO_FA);
  });

  test("state-changing calls need the session's CSRF token; signing out ends the session", async () => {
    const c = new Client();
    await c.login(PLAIN);
    const csrf = c.csrf;
    c.csrf = "0".repeat(32);
    const refused = await c.call("POST", "/barong/resource/devices/revoke_others");
    assert.deepEqual([refused.status, refused.data.errors], [401, ["authz.csrf_token_mismatch"]]);
    c.csrf = csrf;
    assert.equal((await c.call("DELETE", "/barong/identity/sessions")).status, 200);
    const after = await c.call("GET", "/peatio/account/balances");
    assert.deepEqual([after.status, after.data.errors], [401, ["authz.invalid_session"]]);
  });
});

describe("the new account", () => {
  test("signs in without a code and holds nothing: no money, history, recipients, conversions or deposit address", async () => {
    const c = new Client();
    const user = await c.login(NEW);
    assert.deepEqual([user.otp, user.level], [false, 1]);
    const balances = (await c.call("GET", "/peatio/account/balances")).data;
    assert.ok(balances.length > 0, "a row for every currency");
    assert.deepEqual(balances.filter((b) => Number(b.balance) !== 0 || Number(b.locked) !== 0), []);
    for (const path of ["/peatio/account/transactions", "/peatio/account/beneficiaries", "/convert/history"]) {
      const { status, data } = await c.call("GET", path);
      assert.equal(status, 200, path);
      assert.deepEqual(Array.isArray(data) ? data : Object.values(data).find(Array.isArray), [], path);
    }
    // Its first deposit address is prepared on request, as for any new account.
    assert.equal((await c.call("GET", "/peatio/account/deposit_address/usdt.trc20")).data.state, "pending");
    assert.equal((await c.call("GET", "/barong/resource/devices")).data.length, 0);
  });
});

describe("devices", () => {
  test("registration asks for the code; the PIN signs in and wrong PINs end in a revoked device", async () => {
    const c = new Client();
    await c.login(TWO_FA);
    const first = await c.call("POST", "/barong/resource/devices", { pin: "123456", name: "Work laptop" });
    assert.deepEqual(first.data.errors, ["resource.device.missing_otp_code"]);
    const badPin = await c.call("POST", "/barong/resource/devices", { pin: "12345", name: "Work laptop", otp_code: codeOf(TWO_FA) });
    assert.deepEqual(badPin.data.errors, ["resource.device.invalid_pin_format"]);
    const reg = await c.call("POST", "/barong/resource/devices", { pin: "123456", name: "Work laptop", otp_code: codeOf(TWO_FA) });
    assert.equal(reg.status, 201);
    assert.match(reg.data.device_uid, /^[0-9a-f]{32}$/);
    assert.match(reg.data.device_token, /^[0-9a-f]{64}$/);

    const pinLogin = (pin, token = reg.data.device_token) =>
      new Client().call("POST", "/barong/identity/sessions/device", { device_uid: reg.data.device_uid, device_token: token, pin });
    assert.deepEqual((await pinLogin("123456", "f".repeat(64))).data.errors, ["identity.session.device.invalid_params"]);
    assert.deepEqual((await pinLogin("000000")).data.errors, ["identity.session.device.invalid_pin"]);
    const ok = await pinLogin("123456");
    assert.equal(ok.status, 200);
    assert.equal(ok.data.uid, server.state.userByEmail(TWO_FA).uid);
    const sessions = (await c.call("GET", "/barong/resource/devices/sessions")).data;
    assert.equal(sessions.filter((s) => s.device_uid === reg.data.device_uid).length, 1);

    const errors = [];
    for (let i = 0; i < 5; i++) errors.push((await pinLogin("999999")).data.errors[0]);
    assert.deepEqual(errors, [...Array(4).fill("identity.session.device.invalid_pin"), "identity.session.device.revoked"]);
    assert.deepEqual((await pinLogin("123456")).data.errors, ["identity.session.device.revoked"]);
  });

  test("a user without two-factor cannot register a device", async () => {
    const c = new Client();
    await c.login(PLAIN);
    const r = await c.call("POST", "/barong/resource/devices", { pin: "123456", otp_code: "123456" });
    assert.deepEqual(r.data.errors, ["resource.device.otp_required"]);
  });
});

describe("withdrawals", () => {
  const form = (extra) => ({ otp: codeOf(TWO_FA), beneficiary_id: "100", currency: "btc", amount: "0.01", ...extra });

  test("one send debits the gross once and creates one record, also when replayed with its key", async () => {
    const c = new Client();
    await c.login(TWO_FA);
    const before = balanceOf(TWO_FA, "btc");
    const count = server.state.userByEmail(TWO_FA).transactions.length;
    const headers = { "Idempotency-Key": "send-1" };
    const first = await c.call("POST", "/peatio/account/withdraws", form(), headers);
    assert.equal(first.status, 201, JSON.stringify(first.data));
    assert.deepEqual([first.data.type, first.data.amount, first.data.fee, first.data.state], ["withdraw", "0.0098", "0.0002", "submitted"]);
    const replay = await c.call("POST", "/peatio/account/withdraws", form(), headers);
    assert.equal(replay.status, 201);
    assert.equal(replay.data.id, first.data.id);
    assert.equal(replay.headers.get("idempotent-replayed"), "true");
    const other = await c.call("POST", "/peatio/account/withdraws", form({ amount: "0.02" }), headers);
    assert.deepEqual([other.status, other.data.errors], [422, ["request.idempotency_key_mismatch"]]);
    assert.equal(server.state.userByEmail(TWO_FA).transactions.length, count + 1);
    assert.deepEqual(balanceOf(TWO_FA, "btc"), { balance: "0.03251873", locked: "0.01" });
    assert.equal(before.balance, "0.04251873");

    // The send completes: the locked amount leaves the account.
    server.setTransactionState(server.state.userByEmail(TWO_FA), server.state.userByEmail(TWO_FA).transactions.at(-1), "succeed");
    assert.deepEqual(balanceOf(TWO_FA, "btc"), { balance: "0.03251873", locked: "0.0" });
  });

  test("refused sends change nothing", async () => {
    const c = new Client();
    await c.login(TWO_FA);
    const wrongCode = String((Number(codeOf(TWO_FA)) + 1) % 1000000).padStart(6, "0");
    const cases = [
      [{ amount: "1" }, "account.withdraw.insufficient_balance"],
      [{ amount: "abc" }, "account.withdraw.non_decimal_amount"],
      [{ amount: "0" }, "account.withdraw.non_positive_amount"],
      [{ amount: "0.0001" }, "account.withdraw.invalid_amount"],
      [{ otp: "12ab56" }, "account.withdraw.non_integer_otp"],
      [{ otp: wrongCode }, "account.withdraw.invalid_otp"],
      [{ beneficiary_id: "999" }, "account.beneficiary.doesnt_exist"],
      [{ beneficiary_id: "102", currency: "eth" }, "account.beneficiary.invalid_state_for_withdrawal"],
      [{ note: "x".repeat(257) }, "account.withdraw.too_long_note"],
    ];
    const count = server.state.userByEmail(TWO_FA).transactions.length;
    for (const [extra, code] of cases) {
      const r = await c.call("POST", "/peatio/account/withdraws", form(extra));
      assert.deepEqual(r.data.errors, [code], JSON.stringify(extra));
    }
    assert.equal(server.state.userByEmail(TWO_FA).transactions.length, count);
    assert.deepEqual(balanceOf(TWO_FA, "btc"), { balance: "0.04251873", locked: "0.0" });
  });
});

describe("convert", () => {
  test("an accepted quote moves the balances once; a replay answers the same conversion", async () => {
    const c = new Client();
    await c.login(TWO_FA);
    const q = await c.call("POST", "/convert/quote", { from: "usdt", to: "trx", amount_in: "100" });
    assert.equal(q.status, 201, JSON.stringify(q.data));
    assert.equal(q.data.amount_in, "100.0");
    const headers = { "Idempotency-Key": q.data.quote_id };
    const a = await c.call("POST", "/convert/accept", { quote_id: q.data.quote_id }, headers);
    assert.equal(a.status, 201, JSON.stringify(a.data));
    assert.equal(a.data.state, "done");
    const replay = await c.call("POST", "/convert/accept", { quote_id: q.data.quote_id }, headers);
    assert.equal(replay.data.conversion_id, a.data.conversion_id);
    const again = await c.call("POST", "/convert/accept", { quote_id: q.data.quote_id });
    assert.deepEqual(again.data.errors, ["convert.quote_used"]);
    // usdt holds nothing on its own row, so the 100 come from the first network with funds.
    assert.equal(balanceOf(TWO_FA, "usdt.trc20").balance, "1150.5");
    assert.equal(balanceOf(TWO_FA, "trx").balance, `${(5400.123456 + Number(q.data.amount_out)).toFixed(6).replace(/0+$/, "")}`);
    const history = (await c.call("GET", "/convert/history")).data.conversions;
    assert.equal(history.filter((h) => h.quote_id === q.data.quote_id).length, 1);
  });
});

describe("the backend's clock", () => {
  test("an offset dates what the backend makes and its answers, while one-time codes stay on real time", async () => {
    const ctl = await fetch(`${base}/__demo/settings`, { method: "POST", body: JSON.stringify({ clock: -3600000 }) });
    assert.equal((await ctl.json()).clock, -3600000);
    const c = new Client();
    await c.login(TWO_FA);
    const sent = await c.call("POST", "/peatio/account/withdraws", { otp: codeOf(TWO_FA), beneficiary_id: "100", currency: "btc", amount: "0.01" });
    assert.equal(sent.status, 201, JSON.stringify(sent.data));
    const behind = Date.now() - 3600000;
    assert.ok(Math.abs(Date.parse(sent.data.created_at) - behind) < 5000, sent.data.created_at);
    assert.ok(Math.abs(Date.parse(sent.headers.get("date")) - behind) < 5000, sent.headers.get("date"));
    // A window on this computer's clock misses it; one on the backend's finds it.
    const mine = Math.floor((Date.now() - 600000) / 1000);
    assert.equal((await c.call("GET", `/peatio/account/transactions?currency=btc&time_from=${mine}`)).data.length, 0);
    const theirs = Math.floor((behind - 600000) / 1000);
    assert.equal((await c.call("GET", `/peatio/account/transactions?currency=btc&time_from=${theirs}`)).data.length, 1);
    const bad = await fetch(`${base}/__demo/settings`, { method: "POST", body: JSON.stringify({ clock: "soon" }) });
    assert.equal(bad.status, 400);
  });
});

describe("conversions booked pending", () => {
  test("stay pending in the answer and the history until moved; failed gives the money back", async () => {
    await fetch(`${base}/__demo/settings`, { method: "POST", body: JSON.stringify({ convertState: "pending" }) });
    const c = new Client();
    await c.login(TWO_FA);
    const q = await c.call("POST", "/convert/quote", { from: "usdt", to: "trx", amount_in: "100" });
    const a = await c.call("POST", "/convert/accept", { quote_id: q.data.quote_id }, { "Idempotency-Key": q.data.quote_id });
    assert.equal(a.data.state, "pending");
    const listed = (await c.call("GET", "/convert/history")).data.conversions.find((h) => h.quote_id === q.data.quote_id);
    assert.equal(listed.state, "pending");
    const moved = await fetch(`${base}/__demo/conversions/${a.data.conversion_id}/state`, { method: "POST", body: JSON.stringify({ email: TWO_FA, state: "failed" }) });
    assert.equal((await moved.json()).state, "failed");
    assert.equal(balanceOf(TWO_FA, "trx").balance, "5400.123456");
  });
});

describe("stream and faults", () => {
  test("the stream carries balances and inbox notices to the signed-in user only", async () => {
    const c = new Client();
    const user = await c.login(TWO_FA);
    const url = `${base.replace("http", "ws")}/api/v2/ranger/private/?stream=balances&stream=deposit_address&stream=private.${user.uid}.inbox`;
    const refused = new WebSocket(url);
    const status = await new Promise((r) => refused.once("unexpected-response", (_req, res) => r(res.statusCode)));
    assert.equal(status, 401);

    const ws = new WebSocket(url, { headers: { Cookie: c.cookie } });
    const messages = [];
    ws.on("message", (d) => messages.push(JSON.parse(String(d))));
    await new Promise((r) => ws.once("open", r));
    const until = async (probe) => {
      for (let i = 0; i < 100 && !probe(); i++) await new Promise((r) => setTimeout(r, 20));
      return probe();
    };
    const res = await fetch(`${base}/__demo/deposit`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ email: TWO_FA, currency: "sol", amount: "2.5", state: "collected" }) });
    assert.equal(res.status, 200);
    assert.ok(await until(() => messages.some((m) => m.balances?.some((b) => b.currency === "sol" && b.balance === "15.25"))));
    assert.ok(await until(() => messages.some((m) => m[`private.${user.uid}.inbox`]?.state === "collected")));
    ws.close();
  });

  test("a scripted fault answers N times, then the normal answer returns", async () => {
    await fetch(`${base}/__demo/faults`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ path: "^/peatio/public/currencies$", status: 503, times: 2 }) });
    const c = new Client();
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await c.call("GET", "/peatio/public/currencies")).status);
    assert.deepEqual(statuses, [503, 503, 200]);
  });

  test("a lost answer books the request and then cuts the connection or answers the scripted status", async () => {
    const c = new Client();
    await c.login(TWO_FA);
    const fault = (body) => fetch(`${base}/__demo/faults`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    const accept = async () => {
      const q = await c.call("POST", "/convert/quote", { from: "usdt", to: "trx", amount_in: "20" });
      return c.call("POST", "/convert/accept", { quote_id: q.data.quote_id }, { "Idempotency-Key": q.data.quote_id }).catch((e) => e);
    };
    const before = server.state.userByEmail(TWO_FA).conversions.length;
    await fault({ path: "^/convert/accept$", lostAnswer: true });
    assert.ok((await accept()) instanceof TypeError, "the connection is cut");
    await fault({ path: "^/convert/accept$", lostAnswer: true, status: 504 });
    assert.equal((await accept()).status, 504);
    assert.equal(server.state.userByEmail(TWO_FA).conversions.length, before + 2);
    assert.equal((await accept()).status, 201);
  });

  test("a held request waits until the faults are removed and then gets its real answer", async () => {
    const body = JSON.stringify({ path: "^/peatio/public/currencies$", hold: true, times: 0 });
    await fetch(`${base}/__demo/faults`, { method: "POST", headers: { "Content-Type": "application/json" }, body });
    let answered = false;
    const held = fetch(`${base}/api/v2/peatio/public/currencies`).then((r) => ((answered = true), r.status));
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(answered, false, "the request is still held");
    await fetch(`${base}/__demo/faults`, { method: "DELETE" });
    assert.equal(await held, 200);
  });
});

describe("account deletion", () => {
  const del = (c, body) => c.call("DELETE", "/barong/resource/users/me", body);

  test("is refused while money or transfers remain and goes through with the exact dust given up", async () => {
    const busy = new Client();
    await busy.login(TWO_FA);
    const blocked = await del(busy, { password: PASSWORD, otp_code: codeOf(TWO_FA) });
    assert.deepEqual(blocked.data.errors, ["resource.user.closure_blocked"]);
    assert.deepEqual(blocked.data.blockers.map((b) => b.code), ["balance", "withdraw_pending", "deposit_pending"]);

    const user = server.state.newUser({ email: "dust@vorlo.test", password: PASSWORD });
    user.balances.set("usdt.trc20", { balance: "0.000004", locked: "0.0" });
    const c = new Client();
    await c.login("dust@vorlo.test");
    const cases = [
      [{ password: "nope" }, "resource.user.invalid_password"],
      [{ password: PASSWORD }, "resource.user.closure_blocked"],
      [{ password: PASSWORD, waived_dust: [{ currency: "usdt.trc20", balance: "0.000003" }] }, "resource.user.invalid_waived_dust"],
    ];
    for (const [body, code] of cases) assert.deepEqual((await del(c, body)).data.errors, [code], JSON.stringify(body));
    const done = await del(c, { password: PASSWORD, waived_dust: [{ currency: "usdt.trc20", balance: "0.000004" }] });
    assert.equal(done.status, 200);
    assert.deepEqual((await c.call("GET", "/barong/resource/users/me")).data.errors, ["authz.invalid_session"]);
    const again = await new Client().call("POST", "/barong/identity/sessions", { email: "dust@vorlo.test", password: PASSWORD });
    assert.deepEqual(again.data.errors, ["identity.session.invalid_params"]);
  });
});

describe("two-factor", () => {
  test("is turned on by the first code of the new key and off again with a code, ending PIN sign-in", async () => {
    const c = new Client();
    await c.login(PLAIN);
    const qr = await c.call("POST", "/barong/resource/otp/generate_qrcode");
    const secret = new URL(qr.data.data.url).searchParams.get("secret");
    assert.equal(Buffer.from(qr.data.data.barcode, "base64").subarray(1, 4).toString(), "PNG");
    assert.deepEqual((await c.call("POST", "/barong/resource/otp/enable", { code: "000000" === totp(secret) ? "111111" : "000000" })).data.errors, ["resource.user.invalid_otp"]);
    assert.equal((await c.call("POST", "/barong/resource/otp/enable", { code: totp(secret) })).status, 200);
    assert.equal((await c.call("GET", "/barong/resource/users/me")).data.otp, true);

    const reg = await c.call("POST", "/barong/resource/devices", { pin: "112233", otp_code: totp(secret) });
    assert.equal(reg.status, 201);
    assert.deepEqual((await new Client().call("POST", "/barong/identity/sessions", { email: PLAIN, password: PASSWORD })).data.errors, ["identity.session.missing_otp"]);

    assert.equal((await c.call("POST", "/barong/resource/otp/disable", { code: totp(secret) })).status, 200);
    assert.equal((await c.call("GET", "/barong/resource/users/me")).data.otp, false);
    const pin = await new Client().call("POST", "/barong/identity/sessions/device", { device_uid: reg.data.device_uid, device_token: reg.data.device_token, pin: "112233" });
    assert.deepEqual(pin.data.errors, ["identity.session.device.revoked"]);
  });
});

describe("a pending account made by the control API", () => {
  test("answers its confirmation token, which confirms it and signs it in", async () => {
    const res = await fetch(`${base}/__demo/users`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "other@vorlo.test", password: PASSWORD, state: "pending", balances: { btc: "7.77" } }),
    });
    const made = await res.json();
    assert.match(made.confirmation_token, /^[0-9a-f]{32}$/);
    const c = new Client();
    const confirmed = await c.call("POST", "/barong/identity/users/email/confirm_code", { token: made.confirmation_token });
    assert.equal(confirmed.status, 201);
    assert.equal(confirmed.data.email, "other@vorlo.test");
    assert.match(c.cookie, /^_barong_session=/);
    assert.equal(server.state.userByEmail("other@vorlo.test").state, "active");
  });
});
