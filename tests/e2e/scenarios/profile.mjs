// The profile area in the real application against the demo backend: two-factor set-up from the
// QR, the PIN change, language and theme across a restart, the log export, and account deletion
// (blocked, then with a small balance given up, ending on the account-deleted screen).
// Every profile screen is checked in the four languages at the smallest window;
// VORLO_E2E_SCREENSHOTS=1 also saves each, in both themes, in tests/e2e/artifacts/.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { waitFor } from "../lib/webdriver.mjs";
import {
  assertFinished, assertNoCsp, click as clickAt, element, go as navigate, KEYS, LANGUAGES, look, pathname, press, readQr, reloadIn, sel, setTheme, shots, signIn,
  SMALLEST, text, toastAfter, typeInto, watchCsp,
} from "../lib/ui.mjs";

// Waits until the router is there.
const go = (app, to) => navigate(app, to, { keepState: true, arrive: true });

// Scrolled to the middle first: the status strip and the top bar cover the scroller's edges.
const click = (app, tag, timeoutMs) => clickAt(app, tag, { timeoutMs, scroll: true });

// The page renders once its boot step listens to the session events; the login comes after.
const signInToProfile = (app, email, password) =>
  signIn(app, { email, password }, { layout: sel("auth-layout"), route: "/profile", ready: "app-shell", goOptions: { keepState: true, arrive: true } });

// The PIN dialog over the security screen, its confirmation not matching the new PIN.
async function openPinMismatch(app) {
  await click(app, "sec-pin", 15000);
  await typeInto(app, "pin-old", "111111");
  await typeInto(app, "pin-new", "222222");
  await typeInto(app, "pin-confirm", "333333");
  await element(app, "pin-dialog");
  await waitFor("the PIN mismatch", () => app.session.find(`${sel("pin-dialog")} .ui-field__error`));
}

async function closePinDialog(app) {
  await press(app, KEYS.escape);
  await waitFor("the PIN dialog to close", async () => !(await app.session.find(sel("pin-dialog"))));
}

// Every screen of the list passes the checks of a finished screen in each language at the smallest
// size (without screenshots Polish and Russian get the layout check only); with screenshots, in
// both themes each. An entry's `open` brings up a dialog on its screen, and `close` takes it away.
async function screens(t, app, list) {
  await app.session.cmd("POST", "/window/rect", SMALLEST);
  for (const language of LANGUAGES) {
    await reloadIn(app, language);
    await waitFor("the signed-in shell", () => app.session.find(sel("app-shell")), { timeoutMs: 15000 });
    for (const [name, to, ready, open, close] of list) {
      await go(app, to);
      await element(app, ready, 15000);
      await open?.(app);
      if (!shots) await assertFinished(app, `${name} in ${language}`);
      else {
        for (const theme of ["light", "dark"]) {
          await setTheme(app, theme);
          await app.settle();
          await assertFinished(app, `${name} in ${language}, ${theme}`);
          await t.screenshot(`${name}-${language}-${theme}`);
        }
      }
      await close?.(app);
    }
  }
}

export default [
  {
    name: "profile: two-factor from the QR, PIN change, language and theme kept across a restart, logs without session secrets",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const email = "profile-e2e@vorlo.test";
      const password = "Profile-pass-2026";
      await control.createUser({ email, password, balances: { "usdt.trc20": "12.5" } });
      const logFile = path.join(t.root, "exported-logs.txt");
      let app = await t.launch({ env: { VORLO_TEST_SAVE_PATH: logFile } });
      await signInToProfile(app, email, password);

      // Two-factor: the QR shown decodes to the otpauth URL whose key the backend issued.
      await go(app, "/profile/security");
      await click(app, "sec-twofa");
      await click(app, "twofa-next");
      const src = await waitFor("the QR image", () =>
        app.session.execute(`return document.querySelector('[data-e2e="twofa-qr"] img')?.getAttribute("src") ?? null;`),
      );
      const qrFile = path.join(t.root, "twofa-qr.png");
      fs.writeFileSync(qrFile, Buffer.from(src.replace(/^data:image\/png;base64,/, ""), "base64"));
      const url = readQr(qrFile);
      const { secret } = await control.get("/otp", { email });
      assert.match(url, /^otpauth:\/\/totp\//);
      assert.equal(new URL(url).searchParams.get("secret"), secret);
      const shownKey = (await text(app, sel("twofa-secret"))).replace(/\s/g, "");
      assert.equal(shownKey, secret);
      await look(t, app, "twofa-scan-en-EN-light");
      // The code's light tile on the dark dialog.
      if (shots) {
        const before = await app.session.execute(`const r = document.documentElement; return [r.getAttribute("data-e2e-theme"), r.getAttribute("data-theme")];`);
        await setTheme(app, "dark");
        await look(t, app, "twofa-scan-en-EN-dark");
        // The page's own theme again: the preference set below must reach the document.
        await app.session.execute(
          `const r = document.documentElement;
           [["data-e2e-theme", arguments[0]], ["data-theme", arguments[1]]].forEach(([n, v]) => (v === null ? r.removeAttribute(n) : r.setAttribute(n, v)));`,
          ...before,
        );
      }

      await app.session.cmd("POST", `/element/${await app.session.find(".ui-otp__box")}/click`, {});
      const otp = await control.otp(email);
      await toastAfter(app, () => press(app, otp), /2FA enabled/);
      await element(app, "sec-twofa-active");

      // This computer trusted through the core, then the PIN changed on the screen.
      await app.call("auth_device_register", { pin: "135790", otpCode: await control.otp(email), name: "Profile E2E" });
      await go(app, "/profile");
      await go(app, "/profile/security");
      await click(app, "sec-pin", 15000);
      await typeInto(app, "pin-old", "135790");
      await typeInto(app, "pin-new", "246802");
      await typeInto(app, "pin-confirm", "246803");
      await waitFor("the PIN mismatch", async () => /PINs did not match/.test((await text(app, sel("pin-dialog"))) ?? "") || null);
      await look(t, app, "pin-change-mismatch-en-EN-light");
      await typeInto(app, "pin-confirm", "246802");
      await toastAfter(app, () => click(app, "pin-submit"), /PIN changed/);
      // The core holds the new PIN: changing it again starts from it.
      assert.equal(await app.call("pin_change", { oldPin: "246802", newPin: "246804" }), null);

      // Devices: this computer is marked, the session list masks the address.
      await go(app, "/profile/devices");
      await waitFor("this computer in the list", async () => /this device/.test((await text(app, sel("devices-list"))) ?? "") || null);
      await element(app, "session-current");

      // Logs: exported to the scripted file, holding none of the session's secrets.
      await go(app, "/about");
      await waitFor("the version", async () => /v\d/.test((await text(app, sel("about-version"))) ?? "") || null);
      await toastAfter(app, () => click(app, "export-logs"), /Logs saved/);
      const logs = fs.readFileSync(logFile, "utf8");
      assert.ok(logs.length > 0, "the exported log is not empty");
      const sessions = (await control.sessions(email)) ?? [];
      assert.ok(sessions.length > 0);
      const devices = (await control.devices(email)) ?? [];
      const secrets = [password, secret, ...sessions.flatMap((s) => [s.id, s.csrf_token]), ...devices.map((d) => d.token).filter(Boolean)];
      for (const value of secrets) assert.ok(!logs.includes(value), `the exported log holds a secret of the session (${String(value).slice(0, 4)}…)`);

      // Preferences: Polish and dark, kept by the next start.
      await go(app, "/profile/preferences");
      await click(app, "prefs-theme-dark");
      await app.session.execute(
        `const s = document.querySelector(arguments[0]); s.value = "pl-PL"; s.dispatchEvent(new Event("change", { bubbles: true }));`,
        sel("prefs-language"),
      );
      await waitFor("the page in Polish", async () => ((await text(app, sel("profile-nav-preferences"))) === "Preferencje" ? true : null));
      assert.equal(await app.call("kv_get", { key: "language" }), "pl-PL");
      assert.equal(await app.session.execute("return document.documentElement.getAttribute('data-theme');"), "dark");
      await assertNoCsp(app);

      await screens(t, app, [
        ["profile", "/profile", "profile-account"],
        ["preferences", "/profile/preferences", "prefs-appearance"],
        ["about", "/about", "about-identity"],
        ["security", "/profile/security", "sec-status"],
        ["devices", "/profile/devices", "devices-list"],
        ["delete-blocked", "/profile/delete-account", "delete-blocked"],
        ["pin-change-mismatch", "/profile/security", "sec-status", openPinMismatch, closePinDialog],
      ]);
      // Polish again, as the preferences screen left it.
      await app.call("kv_set", { key: "language", value: "pl-PL" });

      app = await t.restart();
      await waitFor("the restored theme and language", async () => {
        const [theme, body] = await app.session.execute("return [document.documentElement.getAttribute('data-theme'), document.body.innerText];");
        return theme === "dark" && /Wpisz PIN|Twoje krypto|Zablokowano/.test(body) ? true : null;
      }, { timeoutMs: 15000 });
    },
  },
  {
    name: "account deletion: a balance blocks it; emptied but for a small balance given up, the account ends deleted",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const email = "delete-e2e@vorlo.test";
      const password = "Delete-pass-2026";
      await control.createUser({ email, password, balances: { btc: "0.5" } });
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signInToProfile(app, email, password);

      await go(app, "/profile");
      await click(app, "delete-account-link");
      await element(app, "delete-blocker-balance", 20000);
      assert.match(await text(app, sel("delete-blocker-balance")), /BTC/);
      await look(t, app, "delete-blocked-en-EN-light");

      // The money leaves; what is left is a few millionths of a dollar of USDT.
      await control.setBalance(email, "btc", "0", "0");
      await control.setBalance(email, "usdt.trc20", "0.000004", "0");
      await go(app, "/profile");
      await click(app, "delete-account-link");
      await element(app, "delete-eligible", 20000);
      assert.match(await text(app, sel("delete-dust-usdt.trc20")), /0\.000004\sUSDT < \$0\.01/);
      const fillIn = async () => {
        await typeInto(app, "delete-password", password);
        await click(app, "delete-confirm");
      };
      await fillIn();
      assert.equal(await app.session.execute(`return document.querySelector('[data-e2e="delete-cta"]').disabled;`), true, "no deletion before the waiver");
      await click(app, "delete-dust-waive");
      await look(t, app, "delete-eligible-en-EN-light");
      // The filled-in form in the other languages; the last one deletes the account.
      await assertNoCsp(app);
      for (const language of LANGUAGES.slice(1)) {
        await reloadIn(app, language);
        await watchCsp(app);
        await waitFor("the signed-in shell", () => app.session.find(sel("app-shell")), { timeoutMs: 15000 });
        await go(app, "/profile/delete-account");
        await element(app, "delete-eligible", 20000);
        // The balance in the language's separators, as the dollar value beside it.
        assert.match(await text(app, sel("delete-dust-usdt.trc20")), /^0,000004\sUSDT < \$0,01 /);
        await fillIn();
        await click(app, "delete-dust-waive");
        await look(t, app, `delete-eligible-${language}-light`);
      }
      await click(app, "delete-cta");
      await waitFor("the account-deleted screen", async () => ((await pathname(app)) === "/account-deleted" ? true : null), { timeoutMs: 20000 });
      await look(t, app, `account-deleted-${LANGUAGES.at(-1)}-light`);
      const request = await control.lastRequest("/barong/resource/users/me", "DELETE");
      assert.deepEqual(request.body.waived_dust, [{ currency: "usdt.trc20", balance: "0.000004" }]);
      assert.equal((await app.call("session_state")).status, "none");
      await assertNoCsp(app);
    },
  },
];
