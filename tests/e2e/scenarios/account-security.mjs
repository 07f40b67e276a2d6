// The account's own protections against the demo backend, as a hostile tester tried them: another
// account's confirmation link under a signed-in user, two-factor switches whose answers are lost,
// two users on one computer with late answers between them, the PIN set-up's way out, the
// backend's own count of wrong PINs, signing out the other sessions, a password change without an
// answer, and what this computer keeps after a session. VORLO_E2E_SCREENSHOTS=1 saves the new
// screen states at the smallest window, in tests/e2e/artifacts/.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertFinished, click as clickAt, element, enterCode, exec, go as navigate, KEYS, LANGUAGES, look, onScreen, painted, pathname, press, reloadIn, sel,
  setTheme, signIn, SMALLEST, text, toastAfter, typeInto, waitText,
} from "../lib/ui.mjs";

const go = (app, to) => navigate(app, to, { keepState: true, arrive: true });
const click = (app, tag, timeoutMs) => clickAt(app, tag, { timeoutMs, scroll: true });
const toasts = (app) => exec(app, `return [...document.querySelectorAll(".ui-toast")].map((t) => t.textContent).join(" | ");`);

const A = DEMO_USERS.twoFactor;
const B = DEMO_USERS.plain;

// The page's own sign-in path is not needed here: the core signs in, the page follows.
const signInAs = (app, user, control, route = "/home") =>
  signIn(app, user, { control, wait: "state", route, ready: "app-shell", goOptions: { keepState: true, arrive: true } });

// Starts a command without waiting for its answer; `settled(app, key)` reads it later.
const start = (app, key, command, args) =>
  exec(
    app,
    `window[arguments[0]] = null;
     window.__VORLO_IPC__.invoke(arguments[1], arguments[2]).then((v) => (window[arguments[0]] = { ok: true, v }), (e) => (window[arguments[0]] = { ok: false, e }));`,
    key,
    command,
    args,
  );
const settled = (app, key) => waitFor(`the answer of ${key}`, () => exec(app, "return window[arguments[0]];", key), { timeoutMs: 20000 });

// The screen state in English and Turkish, light and dark (the layout and accessibility checks run
// for each; screenshots with VORLO_E2E_SCREENSHOTS=1).
async function inTwoLanguages(t, app, name, reach) {
  for (const language of ["en-EN", "tr-TR"]) {
    await reloadIn(app, language, { path: "/index.html" });
    await reach();
    for (const theme of ["light", "dark"]) {
      await setTheme(app, theme);
      await painted(app);
      await assertFinished(app, `${name} in ${language}, ${theme}`);
      await look(t, app, `${name}-${language}-${theme}`);
    }
  }
  await reloadIn(app, "en-EN", { path: "/index.html" });
}

// The same in all four languages (Polish and Russian get the layout check only without
// VORLO_E2E_SCREENSHOTS=1).
async function inFourLanguages(t, app, name, reach, { path = "/index.html" } = {}) {
  for (const language of LANGUAGES) {
    await reloadIn(app, language, { path });
    await reach(language);
    for (const theme of ["light", "dark"]) {
      await setTheme(app, theme);
      await painted(app);
      await assertFinished(app, `${name} in ${language}, ${theme}`);
      await look(t, app, `${name}-${language}-${theme}`);
    }
  }
  await reloadIn(app, "en-EN", { path });
}

const PIN = "135790";
const deviceOf = async (control, email, uid) => (await control.devices(email)).find((d) => d.uid === uid);
// The PIN dialog of the security screen, filled and sent.
async function changePinOnScreen(app, oldPin, newPin = "246802") {
  await typeInto(app, "pin-old", oldPin);
  await typeInto(app, "pin-new", newPin);
  await typeInto(app, "pin-confirm", newPin);
  await click(app, "pin-submit");
}
// A launched at the smallest size, signed in with the password, this computer registered.
async function launchRegistered(t, route) {
  const { control } = await t.useDemoBackend();
  const app = await t.launch();
  await app.session.cmd("POST", "/window/rect", SMALLEST);
  await signInAs(app, A, control, route);
  await app.call("auth_device_register", { pin: PIN, otpCode: await control.otp(A.email) });
  const { deviceUid } = await app.call("vault_registration");
  return { control, app, deviceUid };
}
// The PIN set-up screen from its start to the code step the backend asks for.
async function toCodeStep(app, pin = PIN) {
  await go(app, "/device-register");
  await onScreen(app, "device-register", '[data-step="name"]');
  await click(app, "device-name-continue");
  await onScreen(app, "device-register", '[data-step="pin"]');
  await press(app, pin);
  await onScreen(app, "device-register", '[data-step="confirm"]');
  await press(app, pin);
  await onScreen(app, "device-register", '[data-step="otp"]');
}
const pinDialogError = (app) => text(app, `${sel("pin-dialog")} .ui-field__error`);

export default [
  {
    name: "account security: another account's confirmation link never puts its session under the signed-in user",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const other = await control.createUser({ email: "other-e2e@vorlo.test", password: "Other-pass-2026", state: "pending", balances: { btc: "7.77" } });
      const link = `vorlowallet://accounts/confirmation?confirmation_token=${other.confirmation_token}`;
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signInAs(app, B, control);

      // The link reaches the running application by a second launch: it waits, it is not used.
      assert.equal(await t.secondLaunch([link]), 0);
      await onScreen(app, "email-confirmation", '[data-state="signedIn"]');
      await waitText(app, "confirmation-title", /Confirmation link opened/);
      assert.match(await text(app, sel("screen-email-confirmation")), /signed in as demo@vorlo\.test/);
      assert.equal((await control.requests({ path: "confirm_code" })).length, 0);
      await inTwoLanguages(t, app, "confirmation-signed-in", async () => {
        await navigate(app, `/accounts/confirmation?confirmation_token=${other.confirmation_token}`, { keepState: true });
        await onScreen(app, "email-confirmation", '[data-state="signedIn"]');
      });

      // Even a confirmation sent while signed in leaves the session as it was: the other account's
      // cookie never reaches this user's requests.
      await app.call("api_call", {
        req: { method: "POST", path: "/barong/identity/users/email/confirm_code", body: { json: { token: other.confirmation_token } } },
      });
      const me = await app.call("api_call", { req: { method: "GET", path: "/barong/resource/users/me" } });
      assert.equal(me.data.email, B.email);
      const mine = new Set((await control.sessions(B.email)).map((s) => s.id));
      const balances = await app.call("api_call", { req: { method: "GET", path: "/peatio/account/balances" } });
      assert.ok(!balances.data.some((b) => b.currency === "btc" && b.balance === "7.77"), JSON.stringify(balances.data));
      const last = await control.lastRequest("/peatio/account/balances", "GET");
      const cookie = /_barong_session=([^;]*)/.exec(last.headers.cookie ?? "")?.[1];
      assert.ok(mine.has(cookie), `${cookie} of ${[...mine]}`);
      await navigate(app, `/accounts/confirmation?confirmation_token=${other.confirmation_token}`, { keepState: true });
      await onScreen(app, "email-confirmation", '[data-state="signedIn"]');
      await click(app, "confirmation-stay");
      await waitFor("home", async () => (await pathname(app)) === "/home");
      assert.equal((await app.call("session_state")).email, B.email);

      // Signing out first: then the link confirms, and nobody is signed in behind it.
      const fresh = await control.createUser({ email: "other2-e2e@vorlo.test", password: "Other-pass-2026", state: "pending" });
      assert.equal(await t.secondLaunch([`vorlowallet://accounts/confirmation?confirmation_token=${fresh.confirmation_token}`]), 0);
      await onScreen(app, "email-confirmation", '[data-state="signedIn"]');
      await click(app, "confirmation-sign-out");
      await onScreen(app, "email-confirmation", '[data-state="success"]');
      assert.equal((await app.call("session_state")).status, "none");

      // On the lock screen a link waits for nobody: the lock screen stays and says why.
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "state" });
      await app.call("auth_device_register", { pin: "135790", otpCode: await control.otp(A.email) });
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      const third = await control.createUser({ email: "other3-e2e@vorlo.test", password: "Other-pass-2026", state: "pending" });
      await toastAfter(app, async () => {
        assert.equal(await t.secondLaunch([`vorlowallet://accounts/confirmation?confirmation_token=${third.confirmation_token}`]), 0);
      }, /Link not opened/);
      assert.equal(await pathname(app), "/lock");
      assert.equal((await control.requests({ path: "confirm_code" })).filter((r) => r.body?.token === third.confirmation_token).length, 0);
      await painted(app);
      await look(t, app, "lock-link-not-opened-en-EN-light");
    },
  },
  {
    name: "account security: two-factor switched off and on with the answers lost ends on the truth",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signInAs(app, A, control, "/profile/security");
      await element(app, "sec-twofa-active", 15000);

      // Off: the backend turns it off and the answer is lost. Not "Code not accepted": 2FA off.
      await control.fault({ path: "/resource/otp/disable$", method: "POST", lostAnswer: true });
      await click(app, "sec-twofa-off");
      await exec(app, "document.querySelector('.ui-otp__box').focus();");
      const offCode = await control.otp(A.email);
      await toastAfter(app, () => press(app, offCode), /2FA disabled/);
      await element(app, "sec-twofa", 15000);
      assert.ok(!/Code not accepted/.test(await toasts(app)));
      assert.equal((await control.get("/otp", { email: A.email }).catch(() => ({ enabled: false }))).enabled, false);

      // On: the same, and a retry would have been refused "already enabled" for ever.
      await click(app, "sec-twofa");
      await click(app, "twofa-next");
      await waitFor("the secret", async () => ((await text(app, sel("twofa-secret"))) ?? "—") !== "—");
      await control.fault({ path: "/resource/otp/enable$", method: "POST", lostAnswer: true });
      await app.session.cmd("POST", `/element/${await app.session.find(".ui-otp__box")}/click`, {});
      const onCode = await control.otp(A.email);
      await toastAfter(app, () => press(app, onCode), /2FA enabled/);
      await element(app, "sec-twofa-active", 15000);
      assert.ok(!/Code not accepted/.test(await toasts(app)));

      // A code the backend refuses is still a wrong code.
      await click(app, "sec-twofa-off");
      await exec(app, "document.querySelector('.ui-otp__box').focus();");
      await toastAfter(app, () => press(app, "000000"), /Code not accepted/);

      // A 5xx that changed nothing: the profile says 2FA is still on, and the toast says so.
      for (const language of ["en-EN", "tr-TR"]) {
        await reloadIn(app, language, { path: "/index.html" });
        for (const theme of ["light", "dark"]) {
          await go(app, "/profile/security");
          await setTheme(app, theme);
          await control.fault({ path: "/resource/otp/disable$", method: "POST", status: 502 });
          await click(app, "sec-twofa-off", 15000);
          await exec(app, "document.querySelector('.ui-otp__box').focus();");
          const code = await control.otp(A.email);
          await toastAfter(app, () => press(app, code), language === "en-EN" ? /No response from the server, and 2FA is unchanged/ : /2FA değişmedi/);
          await painted(app);
          await look(t, app, `twofa-off-no-answer-${language}-${theme}`);
          await press(app, KEYS.escape);
        }
      }
      await element(app, "sec-twofa-active", 15000);
    },
  },
  {
    name: "account security: two users on one computer, with the first one's late answers",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);

      // A's registration is slow; A locks and leaves; B signs in; then A's answer arrives.
      await signInAs(app, A, control);
      await control.fault({ path: "^/barong/resource/devices$", method: "POST", delayMs: 3000 });
      await start(app, "__register", "auth_device_register", { pin: "135790", otpCode: await control.otp(A.email), name: "A's computer" });
      await waitFor("the registration request", async () => (await control.requests({ path: "/barong/resource/devices", method: "POST" })).length === 1);
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await click(app, "unlock-use-password");
      await onScreen(app, "login");
      await signInAs(app, B, control);
      const late = await settled(app, "__register");
      assert.equal(late.ok, false, JSON.stringify(late));
      const asB = await app.call("session_state");
      assert.equal(asB.email, B.email);
      assert.equal(asB.deviceRegistered, false);
      await app.call("auth_logout", { reason: "user" });
      assert.equal(await app.call("vault_registration"), null);

      // A registers for real; B, signed in next, is not offered A's PIN sign-in.
      await signInAs(app, A, control);
      await app.call("auth_device_register", { pin: "135790", otpCode: await control.otp(A.email), name: "A's computer" });
      const registration = await app.call("vault_registration");
      assert.equal(registration.email, A.email);
      await app.call("auth_logout", { reason: "user" });
      await signInAs(app, B, control, "/profile/security");
      await waitText(app, "sec-status", /PIN not set/);
      assert.equal((await app.call("session_state")).deviceRegistered, false);
      assert.deepEqual(await app.call("vault_registration"), { otherAccount: true });
      await inTwoLanguages(t, app, "security-other-users-computer", async () => {
        await go(app, "/profile/security");
        await waitText(app, "sec-status", /·/);
      });
      // B's lock screen does not name A.
      await element(app, "app-shell", 15000);
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await painted(app);
      assert.ok(!/•••/.test(await text(app, sel("unlock-subtitle"))));
      await click(app, "unlock-use-password");
      await onScreen(app, "login");
      assert.equal((await app.call("vault_registration")).deviceUid, registration.deviceUid);

      // A removes this computer, slowly; A locks and leaves; B signs in; A's answer changes nothing for B.
      await signInAs(app, A, control, "/profile/devices");
      await element(app, `device-${registration.deviceUid}`, 15000);
      await control.fault({ path: `^/barong/resource/devices/${registration.deviceUid}$`, method: "DELETE", delayMs: 3000 });
      await app.session.execute(`document.querySelector('[data-e2e="device-${registration.deviceUid}"] [data-e2e="device-remove"]').click();`);
      await click(app, "devices-confirm");
      await waitFor("the removal request", async () => (await control.requests({ path: registration.deviceUid, method: "DELETE" })).length === 1);
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await click(app, "unlock-use-password");
      await onScreen(app, "login");
      await signInAs(app, B, control);
      const bSessions = await control.sessions(B.email);
      await new Promise((r) => setTimeout(r, 3500));
      const still = await app.call("session_state");
      assert.equal(still.status, "active");
      assert.equal(still.email, B.email);
      assert.equal(await pathname(app), "/home");
      assert.equal((await control.sessions(B.email)).length, bSessions.length);
    },
  },
  {
    name: "account security: the PIN set-up can always be left, and a session ended elsewhere is a lost session",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signIn(app, A, { control, wait: "state", route: "/device-register", ready: "screen-device-register", goOptions: { keepState: true, arrive: true } });
      await onScreen(app, "device-register", '[data-step="name"]');

      // The device limit, met at the code step: it says so and can be left.
      const limitAtCode = async () => {
        await toCodeStep(app);
        await control.fault({ path: "^/barong/resource/devices$", method: "POST", status: 422, code: "resource.device.limit_reached" });
        await enterCode(app, await control.otp(A.email));
        await waitText(app, "device-error", /./);
      };
      await limitAtCode();
      await waitText(app, "device-error", /Device limit reached/);
      await inTwoLanguages(t, app, "device-otp-limit", limitAtCode);
      await limitAtCode();
      await click(app, "device-skip");
      await waitFor("home", async () => (await pathname(app)) === "/home");

      // The session ended from elsewhere: the registration's 401 ends it here too.
      await toCodeStep(app);
      await control.fault({ path: "^/barong/resource/devices$", method: "POST", status: 401, code: "authz.invalid_session" });
      await enterCode(app, await control.otp(A.email));
      await onScreen(app, "login");
      assert.equal((await app.call("session_state")).status, "none");
      assert.equal(await app.call("vault_registration"), null);
    },
  },
  {
    name: "account security: the attempts left are the backend's, across a restart, a password sign-in and the PIN change",
    async run(t) {
      const registered = await launchRegistered(t);
      const { control, deviceUid } = registered;
      let { app } = registered;
      const failures = async () => (await deviceOf(control, A.email, deviceUid)).pinFailures;
      const wrongOnLock = async (pin, left) => {
        await press(app, pin);
        await waitText(app, "unlock-note", new RegExp(`^Incorrect PIN\\. · ${left} left$`));
      };

      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await wrongOnLock("000000", "4 attempts");
      await wrongOnLock("000001", "3 attempts");
      await wrongOnLock("000002", "2 attempts");
      assert.equal(await failures(), 3);

      // A new start counts on from the backend's three, not from zero.
      app = await t.restart();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await onScreen(app, "pin-unlock", '[data-mode="unlock"]');
      await wrongOnLock("000003", "1 attempt");
      assert.equal(await failures(), 4);
      await press(app, PIN);
      await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      assert.equal(await failures(), 0);

      // A password sign-in resets nothing at the backend, and nothing here.
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await wrongOnLock("000004", "4 attempts");
      await click(app, "unlock-use-password");
      await onScreen(app, "login");
      await signInAs(app, A, control);
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await wrongOnLock("000005", "3 attempts");
      assert.equal(await failures(), 2);

      // A 502: the backend may have counted that PIN or not, so no number until a right PIN.
      await control.fault({ path: "/identity/sessions/device$", status: 502 });
      await press(app, "000006");
      await waitText(app, "unlock-note", /^Can't reach the server right now/);
      await press(app, "000007");
      await waitText(app, "unlock-note", /^Incorrect PIN\.$/);
      assert.equal(await failures(), 3);
      assert.equal((await app.call("vault_registration")).pinFailures, null);
      await inFourLanguages(t, app, "lock-wrong-pin", async () => {
        await onScreen(app, "pin-unlock");
        // The right PIN, then locked again with one wrong PIN: the count is known once more.
        await press(app, PIN);
        await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
        await app.call("session_lock", { reason: "manual" });
        await onScreen(app, "pin-unlock", '[data-mode="lock"]');
        await press(app, "000008");
        await waitText(app, "unlock-note", /·/);
      }, { path: "/lock" });
      assert.equal(await failures(), 1);
      await onScreen(app, "pin-unlock");
      await painted(app);
      await press(app, PIN);
      await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });

      // Wrong old PINs in "Change PIN" use the same attempts, and the lock screen knows it.
      const openPinDialog = async () => {
        await go(app, "/profile/security");
        await click(app, "sec-pin", 15000);
        await element(app, "pin-dialog");
      };
      const dialogSays = (pattern) => waitFor(`the PIN dialog to say ${pattern}`, async () => pattern.test((await pinDialogError(app)) ?? "") || null);
      await inFourLanguages(t, app, "pin-change-wrong-old", async () => {
        // The right old PIN (kept as it is) starts the count afresh, then one wrong.
        await openPinDialog();
        await changePinOnScreen(app, PIN, PIN);
        await waitFor("the dialog to close", async () => !(await exec(app, `return !!document.querySelector('[data-e2e="pin-dialog"]');`)));
        assert.equal(await failures(), 0);
        await openPinDialog();
        await changePinOnScreen(app, "111110");
        await dialogSays(/·/);
      });
      assert.equal(await failures(), 1);
      await openPinDialog();
      await changePinOnScreen(app, "111111");
      await dialogSays(/^Incorrect PIN\. · 3 attempts left$/);
      await changePinOnScreen(app, "111112");
      await dialogSays(/^Incorrect PIN\. · 2 attempts left$/);
      assert.equal(await failures(), 3);
      await press(app, KEYS.escape);
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await wrongOnLock("000009", "1 attempt");
      await click(app, "unlock-use-password");
      await onScreen(app, "login");

      // Signed in with the password, the PIN dialog reaches the limit: PIN login ends there as on
      // the lock screen, and the backend revoked the device.
      await signInAs(app, A, control, "/profile/security");
      await click(app, "sec-pin", 15000);
      await changePinOnScreen(app, "111113");
      await dialogSays(/PIN login is disabled on this device/);
      assert.equal((await deviceOf(control, A.email, deviceUid)).revoked, true);
      assert.equal(await failures(), 5);
      assert.equal(await app.call("vault_registration"), null);
      await painted(app);
      await look(t, app, "pin-change-limit-en-EN-light");
      await press(app, KEYS.escape);
      await waitText(app, "sec-status", /PIN not set/);
    },
  },
  {
    name: "account security: signing out the others ends this computer's PIN sign-in unless this session came from it",
    async run(t) {
      const { control, app, deviceUid } = await launchRegistered(t, "/profile/security");
      await waitText(app, "sec-status", /PIN login on/);

      // A password session: the dialog says this computer's PIN sign-in ends too.
      const openDialog = async () => {
        await go(app, "/profile/security");
        await element(app, "sec-pin", 15000);
        await click(app, "sec-close-all", 15000);
        await element(app, "sec-close-all-ends-pin", 15000);
      };
      await inFourLanguages(t, app, "close-all-ends-pin", openDialog);
      await openDialog();
      await toastAfter(app, () => click(app, "sec-close-all-confirm"), /sessions closed/);
      await waitText(app, "sec-status", /PIN not set/);
      assert.equal((await deviceOf(control, A.email, deviceUid)).revoked, true);
      assert.equal(await app.call("vault_registration"), null);
      assert.equal((await app.call("session_state")).deviceRegistered, false);

      // A PIN session keeps this computer's device, and the dialog says nothing of it.
      await app.call("auth_device_register", { pin: PIN, otpCode: await control.otp(A.email) });
      const second = (await app.call("vault_registration")).deviceUid;
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await press(app, PIN);
      await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      await go(app, "/profile/security");
      await waitText(app, "sec-status", /PIN login on/);
      await click(app, "sec-close-all", 15000);
      await element(app, "sec-close-all-confirm");
      await painted(app);
      assert.equal(await exec(app, `return !!document.querySelector('[data-e2e="sec-close-all-ends-pin"]');`), false);
      await toastAfter(app, () => click(app, "sec-close-all-confirm"), /sessions closed/);
      await waitText(app, "sec-status", /PIN login on/);
      assert.equal((await deviceOf(control, A.email, second)).revoked, false);
      assert.equal((await app.call("vault_registration")).deviceUid, second);
    },
  },
  {
    name: "account security: a password change whose answer is lost says the password may have changed",
    async run(t) {
      const { control, app, deviceUid } = await launchRegistered(t, "/profile/security");
      const NEW = "Changed-pass-2026!";
      const otpShown = () => exec(app, `return !!document.querySelector('[data-e2e="pw-otp"]');`);
      // Fills the dialog and sends it, with the code once the backend asked for it.
      const fill = async (current, next = NEW) => {
        const asked = await otpShown();
        await typeInto(app, "pw-current", current);
        await typeInto(app, "pw-new", next);
        await typeInto(app, "pw-confirm", next);
        if (asked) await typeInto(app, "pw-otp", await control.otp(A.email));
        await click(app, "pw-submit");
        if (asked) return;
        const outcome = await waitFor("the answer", async () => {
          if (await exec(app, `return !!document.querySelector('[data-e2e="pw-maybe-changed"], [data-e2e="password-dialog"] .ui-field__error');`)) {
            return (await otpShown()) ? "asked" : "answered";
          }
          return null;
        }, { timeoutMs: 20000 });
        if (outcome === "asked") {
          await typeInto(app, "pw-otp", await control.otp(A.email));
          await click(app, "pw-submit");
        }
      };
      await go(app, "/profile/security");
      await waitText(app, "sec-status", /PIN login on/);
      await click(app, "sec-password", 15000);

      // The backend changes it and the answer is lost (a 502).
      await control.fault({ path: "/resource/users/password$", method: "PUT", lostAnswer: true, status: 502, times: 0 });
      await fill(A.password);
      await element(app, "pw-maybe-changed", 20000);
      await waitText(app, "pw-maybe-changed", /Your password may have changed/);
      assert.ok(!/Something went wrong/.test(await toasts(app)));
      await control.clearFaults();
      // The device list was read again: this computer's PIN sign-in is gone with the change.
      await waitText(app, "sec-status", /PIN not set/);
      assert.equal((await deviceOf(control, A.email, deviceUid)).revoked, true);
      assert.equal(await app.call("vault_registration"), null);

      // Trying again with the old password, as the note allows: the refusal says why.
      await fill(A.password);
      await waitFor("the refusal", async () => /If you just changed it, use the new one/.test((await text(app, sel("password-dialog"))) ?? "") || null);
      await painted(app);
      await look(t, app, "password-maybe-changed-retry-en-EN-light");
      await press(app, KEYS.escape);
      await inFourLanguages(t, app, "password-maybe-changed", async () => {
        await go(app, "/profile/security");
        await click(app, "sec-password", 15000);
        await control.fault({ path: "/resource/users/password$", method: "PUT", status: 502 });
        await fill(NEW, "Another-pass-2026!");
        await element(app, "pw-maybe-changed", 20000);
      });
      // The new password is the account's.
      await app.call("auth_logout", { reason: "user" });
      await signIn(app, { ...A, password: NEW }, { control, wait: "state" });
    },
  },
  {
    name: "account security: what this computer keeps ends with its session and its user",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);

      // A copied two-factor secret goes at the lock, not only after its minute.
      const setUpTwoFactor = async () => {
        await go(app, "/profile/security");
        await click(app, "sec-twofa", 15000);
        await click(app, "twofa-next");
        await waitFor("the secret", async () => ((await text(app, sel("twofa-secret"))) ?? "—") !== "—");
        await exec(app, `[...document.querySelectorAll('[data-e2e="twofa-dialog"] button, .ui-dialog button')].find((b) => /Copy/.test(b.textContent))?.click();`);
        await waitFor("the secret on the clipboard", async () => ((await app.call("clipboard_read")) ?? "").length >= 16);
      };
      await signInAs(app, B, control);
      await setUpTwoFactor();
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock");
      assert.equal(await app.call("clipboard_read"), null);
      // And at the sign-out.
      await app.call("auth_logout", { reason: "user" });
      await signInAs(app, B, control);
      await setUpTwoFactor();
      await app.call("auth_logout", { reason: "user" });
      assert.equal(await app.call("clipboard_read"), null);

      // A registers this computer; C, another user with two-factor, registers it next: C is told
      // that A's PIN sign-in here ends, and A's device goes at A's next sign-in.
      const C = { email: "second-e2e@vorlo.test", password: "Second-pass-2026", otp: true };
      await control.createUser({ email: C.email, password: C.password, otp: true });
      await signInAs(app, A, control);
      await app.call("auth_device_register", { pin: PIN, otpCode: await control.otp(A.email) });
      const first = (await app.call("vault_registration")).deviceUid;
      await app.call("auth_logout", { reason: "user" });
      await signIn(app, C, { control, wait: "state", route: "/device-register", ready: "screen-device-register", goOptions: { keepState: true, arrive: true } });
      await onScreen(app, "device-register", '[data-step="name"]');
      await waitText(app, "device-replaces-other", /another account/);
      await inFourLanguages(t, app, "device-register-replaces-other", async () => {
        await go(app, "/device-register");
        await onScreen(app, "device-register", '[data-step="name"]');
        await element(app, "device-replaces-other", 15000);
      });
      await toCodeStep(app, "246802");
      await enterCode(app, await control.otp(C.email));
      await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      assert.equal((await app.call("vault_registration")).email, C.email);
      assert.equal((await deviceOf(control, A.email, first)).revoked, false);

      await app.call("auth_logout", { reason: "user" });
      await signInAs(app, A, control);
      await waitFor("A's replaced device removed", async () => (await deviceOf(control, A.email, first)).revoked === true);
      assert.deepEqual(await app.call("vault_registration"), { otherAccount: true });

      // A's registration is answered after A's session here ended (C signed in meanwhile): the
      // backend made the device, this computer dropped its token, and A's next session removes it.
      const registrations = async () => (await control.requests({ path: "/barong/resource/devices", method: "POST" })).length;
      const before = await registrations();
      await control.fault({ path: "^/barong/resource/devices$", method: "POST", delayMs: 2500 });
      await start(app, "__late", "auth_device_register", { pin: PIN, otpCode: await control.otp(A.email), name: "Late" });
      await waitFor("the registration request", async () => (await registrations()) > before);
      await signInAs(app, C, control);
      const late = await settled(app, "__late");
      assert.equal(late.ok, false, JSON.stringify(late));
      const [dropped] = (await control.devices(A.email)).filter((d) => d.name === "Late");
      assert.ok(dropped && !dropped.revoked, JSON.stringify(await control.devices(A.email)));
      assert.equal((await app.call("vault_registration")).email, C.email);
      await app.call("auth_logout", { reason: "user" });
      await signInAs(app, A, control);
      await waitFor("A's dropped device removed", async () => (await deviceOf(control, A.email, dropped.uid)).revoked === true);
    },
  },
];
