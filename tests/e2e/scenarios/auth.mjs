// Sign-in, this computer's registration with a PIN, lock and unlock, driven through the screens of
// the real application against the demo backend.
// VORLO_E2E_SCREENSHOTS=1 also saves a screenshot of every screen (four languages, both themes, the
// smallest window) in tests/e2e/artifacts/.

import assert from "node:assert/strict";

import { computerName } from "../lib/harness.mjs";
import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertFinished, click, ELEMENT, element, enterCode, go, LANGUAGES, layoutOnly, look, onScreen, painted, pathname, press, reloadIn, setTheme, SMALLEST, submitLogin, typeInto, waitText,
} from "../lib/ui.mjs";

const goTo = (app, path) => go(app, path, { keepState: true });

const loginRequests = async (control) =>
  (await control.requests({ path: "/barong/identity/sessions", method: "POST" })).filter((r) => r.path.endsWith("/identity/sessions"));

export default [
  {
    name: "password and code sign-in, this computer trusted with a PIN, lock and PIN unlock; a restart asks for the PIN",
    async run(t) {
      const { control } = await t.useDemoBackend();
      let app = await t.launch();
      const { email, password } = DEMO_USERS.twoFactor;

      await onScreen(app, "welcome");
      await click(app, "welcome-login");
      await onScreen(app, "login");

      // Field errors only after the first submit, and nothing is sent for a bad address.
      await typeInto(app, "login-email", "not-an-address");
      assert.equal(await app.session.find(".ui-field__error"), null);
      await click(app, "login-submit");
      await waitFor("the e-mail error", () => app.session.find(".ui-field__error"));
      assert.equal((await loginRequests(control)).length, 0);

      await submitLogin(app, email, password);
      await look(t, app, "login-otp-en-light");

      // A wrong code empties the boxes and says why.
      await press(app, "000000");
      await waitText(app, "otp-error", /Invalid verification code/);
      assert.equal(await app.session.execute("return [...document.querySelectorAll('.ui-otp__box')].map((b) => b.value).join('');"), "");

      // The completing entry submits once: one more sign-in request, not two.
      const before = (await loginRequests(control)).length;
      await enterCode(app, await control.otp(email));
      await onScreen(app, "device-register", '[data-step="name"]');
      assert.equal((await loginRequests(control)).length, before + 1);

      // The name comes from the computer; then PIN, a mismatching confirm, and again.
      const nameInput = await element(app, "device-name");
      assert.equal(await app.session.execute("return arguments[0].value;", { [ELEMENT]: nameInput }), `${computerName} · Linux`);
      await look(t, app, "device-name-en-light");
      await click(app, "device-name-continue");
      await onScreen(app, "device-register", '[data-step="pin"]');
      await press(app, "135790");
      await onScreen(app, "device-register", '[data-step="confirm"]');
      await press(app, "135791");
      await waitText(app, "device-mismatch", /PINs did not match/);
      await onScreen(app, "device-register", '[data-step="pin"]');
      await look(t, app, "device-pin-en-light");
      await press(app, "135790");
      await onScreen(app, "device-register", '[data-step="confirm"]');
      await press(app, "135790");
      // The backend asks for the code; the same PIN goes again with it.
      await onScreen(app, "device-register", '[data-step="otp"]');
      await look(t, app, "device-otp-en-light");
      await press(app, await control.otp(email));
      await waitFor("the home route", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      const registration = await app.call("vault_registration");
      assert.equal(registration.email, email);
      const devices = await control.devices(email);
      const mine = devices.find((d) => d.uid === registration.deviceUid);
      assert.ok(mine && !mine.revoked, JSON.stringify(devices));
      assert.equal(mine.name, `${computerName} · Linux`);
      const registers = await control.requests({ path: "/barong/resource/devices", method: "POST" });
      assert.equal(registers.length, 2);
      assert.ok(registers.every((r) => r.body.pin === "135790"), JSON.stringify(registers.map((r) => r.body)));

      // Lock: the lock screen with its reason and the masked address.
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await waitText(app, "unlock-reason", /You locked it/);
      await waitText(app, "unlock-subtitle", /d•••@vorlo\.test/);
      await look(t, app, "lock-en-light");

      // A wrong PIN counts one attempt down; the right one opens the wallet.
      await press(app, "000000");
      await waitText(app, "unlock-note", /^Incorrect PIN\. · 4 attempts left$/);
      await press(app, "000001");
      await waitText(app, "unlock-note", /^Incorrect PIN\. · 3 attempts left$/);
      await press(app, "135790");
      await waitFor("the home route", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      assert.equal((await app.call("session_state")).status, "active");

      // A new start of the application opens on the PIN screen.
      app = await t.restart();
      await onScreen(app, "pin-unlock", '[data-mode="unlock"]');
      assert.equal(await pathname(app), "/unlock");
      await waitText(app, "unlock-title", /Enter your PIN/);

      // A 503: the backend may have counted that PIN or not; the note claims neither.
      await control.fault({ path: "/identity/sessions/device$", status: 503 });
      await press(app, "111111");
      await waitText(app, "unlock-note", /^Can't reach the server right now/);

      // The device was revoked on the server: the registration is cleared, then the password login.
      await control.fault({ path: "/identity/sessions/device$", status: 401, code: "identity.session.device.revoked" });
      await press(app, "135790");
      await waitText(app, "unlock-note", /PIN login is disabled on this device/);
      await onScreen(app, "login");
      assert.equal(await app.call("vault_registration"), null);
      assert.equal((await app.call("session_state")).deviceRegistered, false);
    },
  },
  // One launch for the four languages: the page starts again in each.
  {
    name: `sign-in screens read well in ${LANGUAGES.join(", ")} and both themes at the smallest window`,
    async run(t) {
      const languages = LANGUAGES;
      const { control } = await t.useDemoBackend();
      const { email, password } = DEMO_USERS.twoFactor;
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      const themesOf = (language) => (layoutOnly(language) ? ["light"] : ["light", "dark"]);
      const inBothThemes = async (name, language) => {
        for (const theme of themesOf(language)) {
          await setTheme(app, theme);
          await painted(app);
          await assertFinished(app, `${name} in ${language}, ${theme}`);
          await look(t, app, `${name}-${language}-${theme}`);
        }
      };
      const screens = [
        ["/welcome", "welcome"],
        ["/login", "login"],
        ["/register", "register"],
        ["/verify-email", "verify-email"],
        ["/accounts/confirmation", "email-confirmation"],
        ["/session-expired", "session-expired"],
        ["/account-deleted", "account-deleted"],
        ["/lock", "pin-unlock"],
      ];
      for (const language of languages) {
        await reloadIn(app, language, { path: "/index.html" });
        for (const theme of themesOf(language)) {
          await setTheme(app, theme);
          for (const [path, name] of screens) {
            await goTo(app, path);
            await onScreen(app, name);
            if (name === "register") {
              await typeInto(app, "register-password", "abc");
              await click(app, "register-submit");
            }
            await painted(app);
            await assertFinished(app, `${path} in ${language}, ${theme}`);
            await look(t, app, `${name}-${language}-${theme}`);
          }
        }
        // Wide enough for the brand panel: the welcome card's headline is not said twice.
        await app.session.cmd("POST", "/window/rect", { width: 1280, height: 800 });
        await goTo(app, "/welcome");
        await onScreen(app, "welcome");
        const headlines = await app.session.execute("return [...document.querySelectorAll('h1, h2')].filter((h) => h.offsetParent).map((h) => h.textContent);");
        assert.equal(new Set(headlines).size, headlines.length, `one of each headline: ${headlines.join(" | ")}`);
        await inBothThemes("welcome-wide", language);
        await app.session.cmd("POST", "/window/rect", SMALLEST);
        // The steps behind a sign-in: the code, then the computer's name and PIN.
        await goTo(app, "/login");
        await submitLogin(app, email, password);
        await inBothThemes("login-otp", language);
        await enterCode(app, await control.otp(email));
        await onScreen(app, "device-register", '[data-step="name"]');
        await inBothThemes("device-name", language);
        await click(app, "device-name-continue");
        await onScreen(app, "device-register", '[data-step="pin"]');
        await inBothThemes("device-pin", language);
        // The PIN twice: the backend asks for the code.
        await press(app, "135790");
        await onScreen(app, "device-register", '[data-step="confirm"]');
        await press(app, "135790");
        await onScreen(app, "device-register", '[data-step="otp"]');
        await inBothThemes("device-otp", language);
        await app.call("auth_logout", { reason: "user" });
      }
      // The register hint in English, for a weak and a strong password.
      await reloadIn(app, "en-EN", { path: "/index.html" });
      await goTo(app, "/register");
      await typeInto(app, "register-password", "abc");
      await waitText(app, "register-hint", /^Very weak 0\/4 · missing 8\+ characters$/);
      await typeInto(app, "register-password", "Abcdefg1!");
      await waitText(app, "register-hint", /^Strong 4\/4 · 8\+ characters · uppercase · number · special character$/);
    },
  },
];
