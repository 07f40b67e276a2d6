// One session at a time, against a backend that answers late: an answer of an earlier session
// never acts on the current one, and a lock wins over a login under way. And the idle lock: only
// the user's input keeps a session open, never the page's own backend calls.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { go, KEYS, pathname, press, recordEvents, recordedEvents, sel, signIn, waitText } from "../lib/ui.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const alice = { uid: "ID123ABC", email: "alice@example.com", state: "active", level: 3, otp: true, role: "member" };

// A login answer that opens the server session `id`.
function login(path, id, extra = {}) {
  return {
    method: "POST",
    path,
    json: { ...alice, csrf_token: `csrf-${id}` },
    headers: [["Set-Cookie", `_barong_session=${id}; Path=/; HttpOnly`]],
    ...extra,
  };
}

// Starts a command in the page without waiting for it; `answer` collects the outcome.
async function start(app, name, command, args = {}) {
  await app.session.execute(
    `const [name, command, args] = arguments;
     const slots = (window.__e2eCalls = window.__e2eCalls || {});
     const slot = (slots[name] = { done: false });
     window.__VORLO_IPC__.invoke(command, args).then(
       (value) => Object.assign(slot, { done: true, ok: true, value: value === undefined ? null : value }),
       (error) => Object.assign(slot, { done: true, ok: false, error }));`,
    name,
    command,
    args,
  );
}

async function answer(app, name) {
  return waitFor(`the answer of ${name}`, async () => {
    const slot = JSON.parse(await app.session.execute("return JSON.stringify(window.__e2eCalls[arguments[0]]);", name));
    return slot.done && slot;
  }, { timeoutMs: 15000 });
}

// Waits until the backend has received a request; answers it.
function received(t, method, path) {
  return waitFor(`${method} ${path} at the backend`, () =>
    t.backend.requests().find((r) => r.method === method && r.path === `/api/v2${path}`));
}

// The lock screen the idle watcher leads to, within `limitMs` (a one-minute limit, the watcher's
// five-second pass and the lock itself); answers when it came.
async function lockScreenWithin(app, limitMs) {
  await waitFor("the lock screen", () => app.session.find(`${sel("screen-pin-unlock")}[data-mode="lock"]`), {
    timeoutMs: limitMs,
  });
  return Date.now();
}

export default [
  {
    name: "signed in on Home with a one-minute idle limit and no input, the wallet locks while the page polls; a key defers the lock",
    long: true,
    async run(t) {
      const { control } = await t.useDemoBackend();
      // The backend's configuration carries the idle limit, which the page hands to the core.
      await control.fault({
        path: "^/sonic/public/config$",
        status: 200,
        json: { app: { name: "Vorlo", min_version: "1.0.0" }, maintenance: false, minutesUntilAutoLogout: 1 },
        times: 0,
      });
      const app = await t.launch();
      const user = DEMO_USERS.twoFactor;
      const pin = "135790";
      await signIn(app, user, { control });
      await recordEvents(app, ["lock:idle_warning", "lock:locked"]);
      const registered = await app.call("auth_device_register", { pin, otpCode: await control.otp(user.email) });
      assert.ok(registered.deviceUid, JSON.stringify(registered));
      // The last activity: from here on nothing but script and WebDriver's finds touch the page.
      const idleFrom = Date.now();
      await go(app, "/home", { arrive: true });
      await waitFor("the home screen", () => app.session.find(sel("home-screen")), { timeoutMs: 15000 });
      // A one-minute limit warns at once: the core has the page's limit.
      await waitFor("the idle warning", async () => (await recordedEvents(app)).some((e) => e.event === "lock:idle_warning"), {
        timeoutMs: 20000,
      });

      const lockedAt = await lockScreenWithin(app, 90000);
      const idle = lockedAt - idleFrom;
      assert.ok(idle >= 55000 && idle <= 80000, `locked after ${idle} ms`);
      await waitText(app, "unlock-reason", /Locked after inactivity/);
      assert.deepEqual((await recordedEvents(app)).filter((e) => e.event === "lock:locked").map((e) => e.payload), [{ reason: "idle" }]);
      const polls = (await control.requests({ method: "GET", limit: 500 })).filter((r) => r.at > idleFrom && r.at < lockedAt);
      assert.ok(polls.length >= 2, `the page's calls while idle: ${polls.map((r) => r.path).join(", ")}`);

      // Unlocked with the PIN; a key twenty seconds later starts the minute again.
      await press(app, pin);
      await waitFor("the wallet again", async () => (await app.call("session_state")).status === "active", { timeoutMs: 15000 });
      await waitFor("the home route", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      const unlockedAt = Date.now();
      await new Promise((r) => setTimeout(r, 20000));
      await press(app, KEYS.shift);
      const keyAt = Date.now();
      const lockedAgainAt = await lockScreenWithin(app, 90000);
      assert.ok(lockedAgainAt - keyAt >= 55000, `locked ${lockedAgainAt - keyAt} ms after the key, ${lockedAgainAt - unlockedAt} ms after the unlock`);
      assert.ok(lockedAgainAt - keyAt <= 80000, `locked ${lockedAgainAt - keyAt} ms after the key`);
    },
  },
  {
    name: "a PIN unlock survives the 401 of a request from before the lock",
    async run(t) {
      await t.useBackend([
        login("/api/v2/barong/identity/sessions", "first"),
        { method: "POST", path: "/api/v2/barong/resource/devices", status: 201, json: { device_uid: "DEV7", device_token: "tok7" } },
        { method: "DELETE", path: "/api/v2/barong/identity/sessions", status: 200 },
        login("/api/v2/barong/identity/sessions/device", "second"),
        // The request from before the lock, answered when the PIN unlock is done.
        { method: "GET", path: "/api/v2/peatio/account/balances", status: 401, json: { errors: ["authz.invalid_session"] }, delayMs: 3000 },
        { method: "GET", path: "/api/v2/barong/resource/users/me", json: alice },
      ]);
      const app = await t.launch();
      await app.call("auth_login", { email: alice.email, password: "pw" });
      assert.deepEqual(await app.call("auth_device_register", { pin: "123456" }), { deviceUid: "DEV7" });

      await start(app, "old", "api_call", { req: { method: "GET", path: "/peatio/account/balances" } });
      await received(t, "GET", "/peatio/account/balances");
      assert.equal(await app.call("session_lock"), null);
      assert.equal((await app.call("session_state")).status, "locked");
      assert.equal((await app.call("auth_device_login", { pin: "123456" })).uid, alice.uid);

      const old = await answer(app, "old");
      assert.equal(old.ok, false);
      assert.equal(old.error.status, 401, JSON.stringify(old.error));
      // The unlocked session stays, with its own cookie.
      const state = await app.call("session_state");
      assert.equal(state.status, "active", JSON.stringify(state));
      const me = await app.call("api_call", { req: { method: "GET", path: "/barong/resource/users/me" } });
      assert.equal(me.status, 200);
      const sent = t.backend.requests().filter((r) => r.path === "/api/v2/barong/resource/users/me");
      assert.match(sent.at(-1).cookie, /_barong_session=second/);
      // The lock deleted the first server session.
      const deletes = t.backend.requests().filter((r) => r.method === "DELETE");
      assert.deepEqual(deletes.map((r) => r.cookie.match(/_barong_session=(\w+)/)?.[1]), ["first"]);
    },
  },
  {
    name: "a lock during a slow login leaves the app locked and deletes the login's server session",
    async run(t) {
      await t.useBackend([
        login("/api/v2/barong/identity/sessions", "slow", { delayMs: 2500 }),
        { method: "DELETE", path: "/api/v2/barong/identity/sessions", status: 200 },
      ]);
      const app = await t.launch();
      await start(app, "login", "auth_login", { email: alice.email, password: "pw" });
      await received(t, "POST", "/barong/identity/sessions");
      assert.equal(await app.call("session_lock"), null);

      const slow = await answer(app, "login");
      assert.equal(slow.ok, false);
      assert.deepEqual(slow.error, { codes: [], kind: "bridge", message: "login superseded" });
      const state = await app.call("session_state");
      assert.equal(state.status, "locked", JSON.stringify(state));
      assert.equal(state.uid, undefined);
      // The server session the login opened was deleted with its own cookie.
      const deletes = await waitFor("the DELETE of the login's session", () => {
        const d = t.backend.requests().filter((r) => r.method === "DELETE");
        return d.length > 0 && d;
      });
      assert.equal(deletes.length, 1);
      assert.match(deletes[0].cookie, /_barong_session=slow/);
      // Nothing of the login comes back later.
      await sleep(500);
      assert.equal((await app.call("session_state")).status, "locked");
    },
  },
];
