// Sign-in, this computer's registration with a PIN, lock and unlock, driven through the screens of
// the real application against the demo backend.
// VORLO_E2E_SCREENSHOTS=1 also saves a screenshot of every screen (two languages, both themes, the
// smallest window) in tests/e2e/artifacts/.

import assert from "node:assert/strict";

import { computerName } from "../lib/harness.mjs";
import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const shots = process.env.VORLO_E2E_SCREENSHOTS === "1";
const sel = (tag) => `[data-e2e="${tag}"]`;

async function element(app, tag, timeoutMs = 10000) {
  return waitFor(`${tag} on the page`, () => app.session.find(sel(tag)), { timeoutMs });
}

async function click(app, tag) {
  await app.session.cmd("POST", `/element/${await element(app, tag)}/click`, {});
}

async function typeInto(app, tag, text) {
  const input = await element(app, tag);
  await app.session.cmd("POST", `/element/${input}/clear`, {});
  await app.session.cmd("POST", `/element/${input}/value`, { text });
}

// Keys pressed on whatever has the focus, as a person types them.
async function press(app, text) {
  const actions = [];
  for (const key of text) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.session.cmd("DELETE", "/actions");
}

const text = (app, tag) => app.session.execute(`return document.querySelector(arguments[0])?.textContent ?? null;`, sel(tag));
const pathname = (app) => app.session.execute("return location.pathname;");

async function onScreen(app, name, extra = "") {
  await waitFor(`the ${name} screen${extra}`, () => app.session.find(`${sel(`screen-${name}`)}${extra}`), { timeoutMs: 15000 });
}

async function waitText(app, tag, pattern) {
  return waitFor(`${tag} to read ${pattern}`, async () => {
    const got = await text(app, tag);
    return got !== null && pattern.test(got) ? got : null;
  });
}

// Moves the page's router, as a link would.
async function go(app, path) {
  await app.session.execute(
    `history.pushState(history.state, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
    path,
  );
}

// The page starts again in this language (from the entry document, which every start loads).
async function reloadIn(app, language) {
  await app.call("kv_set", { key: "language", value: language });
  await app.session.execute(`history.replaceState(null, "", "/index.html"); location.reload();`);
  await new Promise((r) => setTimeout(r, 300));
  await app.ready();
}

async function look(t, app, name) {
  if (!shots) return;
  await app.settle();
  await t.screenshot(name);
}

// What a person would call broken: text outside the window, a text key shown instead of its text.
async function assertFinished(app, where) {
  const problems = await app.session.execute(`
    const out = [];
    if (document.documentElement.scrollWidth > innerWidth + 1) out.push("wider than the window");
    const keyLike = /(^|\\s)(desktop:)?[a-z]+(\\.[a-zA-Z_]+){2,}(\\s|$)/;
    for (const node of document.querySelectorAll("body *")) {
      if (node.children.length) continue;
      const t = node.textContent.trim();
      if (keyLike.test(t)) out.push("text key: " + t);
    }
    return out;`);
  assert.deepEqual(problems, [], `${where}: ${problems.join("; ")}`);
}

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

      await typeInto(app, "login-email", email);
      await typeInto(app, "login-password", password);
      await click(app, "login-submit");
      await onScreen(app, "login-otp");
      await look(t, app, "login-otp-en-light");

      // A wrong code empties the boxes and says why.
      await press(app, "000000");
      await waitText(app, "otp-error", /Invalid verification code/);
      assert.equal(await app.session.execute("return [...document.querySelectorAll('.ui-otp__box')].map((b) => b.value).join('');"), "");

      // The completing entry submits once: one more sign-in request, not two.
      const before = (await loginRequests(control)).length;
      await app.session.execute("document.querySelector('.ui-otp__box').focus();");
      await press(app, await control.otp(email));
      await onScreen(app, "device-register", '[data-step="name"]');
      assert.equal((await loginRequests(control)).length, before + 1);

      // The name comes from the computer; then PIN, a mismatching confirm, and again.
      const nameInput = await element(app, "device-name");
      assert.equal(await app.session.execute("return arguments[0].value;", { [ELEMENT]: nameInput }), `${computerName} · macOS`);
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
      assert.equal(mine.name, `${computerName} · macOS`);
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

      // A connection failure uses no attempt.
      await control.fault({ path: "/identity/sessions/device$", status: 503 });
      await press(app, "111111");
      await waitText(app, "unlock-note", /no attempt was used/);

      // The device was revoked on the server: the registration is cleared, then the password login.
      await control.fault({ path: "/identity/sessions/device$", status: 401, code: "identity.session.device.revoked" });
      await press(app, "135790");
      await waitText(app, "unlock-note", /PIN login is disabled on this device/);
      await onScreen(app, "login");
      assert.equal(await app.call("vault_registration"), null);
      assert.equal((await app.call("session_state")).deviceRegistered, false);
    },
  },
  {
    name: "sign-in screens read well in two languages and both themes at the smallest window",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const { email, password } = DEMO_USERS.twoFactor;
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", { width: 960, height: 640 });
      const setTheme = (theme) =>
        app.session.execute(
          "document.documentElement.setAttribute('data-e2e-theme', ''); document.documentElement.setAttribute('data-theme', arguments[0]);",
          theme,
        );
      const inBothThemes = async (name, language) => {
        for (const theme of ["light", "dark"]) {
          await setTheme(theme);
          await app.settle();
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
      for (const language of ["en-EN", "tr-TR"]) {
        await reloadIn(app, language);
        for (const theme of ["light", "dark"]) {
          await setTheme(theme);
          for (const [path, name] of screens) {
            await go(app, path);
            await onScreen(app, name);
            if (name === "register") {
              await typeInto(app, "register-password", "abc");
              await click(app, "register-submit");
            }
            await app.settle();
            await assertFinished(app, `${path} in ${language}, ${theme}`);
            await look(t, app, `${name}-${language}-${theme}`);
          }
        }
        // The steps behind a sign-in: the code, then the computer's name and PIN.
        await go(app, "/login");
        await typeInto(app, "login-email", email);
        await typeInto(app, "login-password", password);
        await click(app, "login-submit");
        await onScreen(app, "login-otp");
        await inBothThemes("login-otp", language);
        await app.session.execute("document.querySelector('.ui-otp__box').focus();");
        await press(app, await control.otp(email));
        await onScreen(app, "device-register", '[data-step="name"]');
        await inBothThemes("device-name", language);
        await click(app, "device-name-continue");
        await onScreen(app, "device-register", '[data-step="pin"]');
        await inBothThemes("device-pin", language);
        await app.call("auth_logout", { reason: "user" });
      }
      // The register hint in English, for a weak and a strong password.
      await reloadIn(app, "en-EN");
      await go(app, "/register");
      await typeInto(app, "register-password", "abc");
      await waitText(app, "register-hint", /^Very weak 0\/4 · missing 8\+ characters$/);
      await typeInto(app, "register-password", "Abcdefg1!");
      await waitText(app, "register-hint", /^Strong 4\/4 · 8\+ characters · uppercase · number · special character$/);
    },
  },
];
