// The wallet screens against the demo backend: home with the backend's balances and a balance
// pushed on the stream, receive with an address whose QR code reads back as that address, the
// saved QR image, the compact-window button, and screenshots of every screen.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const LANGUAGES = ["en-EN", "tr-TR", "ru-RU", "pl-PL"];
const SMALLEST = { width: 960, height: 640 };

// Client-side navigation, as a link click does it: the page is not reloaded.
async function go(app, to) {
  await app.session.execute(
    `history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
    to,
  );
}

const text = (app, css) =>
  app.session.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, css);

const click = (app, css) =>
  app.session.execute(
    `const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;`,
    css,
  );

function zbar(file) {
  const r = spawnSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file], { encoding: "utf8", timeout: 20000 });
  if (r.error) throw r.error;
  return r.stdout.trim();
}

// Collects content-security-policy violations in window.__e2eCsp.
const WATCH_CSP = `
  window.__e2eCsp = window.__e2eCsp || [];
  document.addEventListener("securitypolicyviolation", (e) => window.__e2eCsp.push(e.violatedDirective + " " + e.blockedURI));
  return true;`;

async function signIn(app, user, control) {
  const s = app.session;
  await s.execute(WATCH_CSP);
  // The page renders once its boot step listens to the session events; a listener added now
  // hears the session event after the page's own one.
  await waitFor("the sign-in page", () => s.find('[data-e2e="auth-layout"], [data-e2e="bare-layout"]'), { timeoutMs: 20000 });
  await s.execute(`
    window.__e2eSession = null;
    const ipc = window.__VORLO_IPC__;
    const id = ipc.transformCallback((e) => { window.__e2eSession = e.payload && e.payload.status; });
    ipc.invoke("plugin:event|listen", { event: "session:changed", target: { kind: "Any" }, handler: id });`);
  const otp = user === DEMO_USERS.twoFactor ? { otpCode: await control.otp(user.email) } : {};
  await app.call("auth_login", { email: user.email, password: user.password, ...otp });
  await waitFor("the session event in the page", () => s.execute(`return window.__e2eSession === "active";`));
  await go(app, "/home");
  await waitFor("the home screen", () => app.session.find('[data-e2e="home-screen"]'), { timeoutMs: 15000 });
}

// The first funded asset row's amount, once the wallets have loaded.
const rowAmount = (app, code) => text(app, `[data-e2e="asset-row"][data-code="${code}"] [data-e2e="asset-amount"]`);

async function theme(app, name) {
  await app.session.execute(
    `document.documentElement.setAttribute("data-e2e-theme", arguments[0]); document.documentElement.setAttribute("data-theme", arguments[0]);`,
    name,
  );
}

// A screenshot of the window only.
async function windowShot(t, app, name) {
  await app.settle();
  const file = await t.screenshot(name);
  const { x, y, width, height } = await app.session.cmd("GET", "/window/rect");
  const r = spawnSync("convert", [file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", file], { timeout: 20000 });
  if (r.status !== 0) throw new Error(`crop failed: ${r.stderr}`);
  return file;
}

export default [
  {
    name: "home shows the backend's balances and a pushed balance without a reload; receive's QR, Save QR and compact window",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const savePath = path.join(t.root, "saved-qr.png");
      const app = await t.launch({ env: { VORLO_TEST_SAVE_PATH: savePath } });
      const user = DEMO_USERS.plain;
      await signIn(app, user, control);

      // The backend's BTC balance (own row plus its network rows) as the table shows it.
      const balances = await control.get("/balances", { email: user.email });
      const rows = balances.balances ?? balances;
      const btc = rows.filter((b) => b.currency === "btc" || b.currency.startsWith("btc."));
      const btcTotal = btc.reduce((sum, b) => sum + Number(b.balance) + Number(b.locked), 0);
      const shown = await waitFor("the BTC row", async () => {
        const v = await rowAmount(app, "btc");
        return v && v !== "—" ? v : null;
      }, { timeoutMs: 20000 });
      assert.equal(Number(shown.replace(/[^0-9.]/g, "")), btcTotal, shown);
      const total = await text(app, '[data-e2e="balance-total"]');
      assert.match(total, /^\$[0-9,]+\.\d\d$/, total);

      // A balance pushed on the stream updates the page in place.
      await app.session.execute("window.__walletNoReload = true;");
      await control.post("/balance", { email: user.email, currency: "btc", balance: "1.5", locked: "0", push: true });
      await waitFor("the pushed BTC balance", async () => (await rowAmount(app, "btc"))?.startsWith("1.5"), { timeoutMs: 15000 });
      assert.equal(await app.session.execute("return window.__walletNoReload === true;"), true);
      assert.notEqual(await text(app, '[data-e2e="balance-total"]'), total);

      // Receive USDT on TRC-20: the address, its QR code on screen, and the saved image.
      await go(app, "/receive/usdt");
      await waitFor("the TRC-20 card", () => click(app, '[data-e2e="receive-network"][data-key="TRC20"]'), { timeoutMs: 15000 });
      const address = await waitFor("the deposit address", () =>
        app.session.execute(`return document.querySelector('[data-e2e="receive-address"]')?.dataset.address ?? null;`), { timeoutMs: 20000 });
      await waitFor("the QR image", () => app.session.execute(`return !!document.querySelector('[data-e2e="receive-qr"] img')?.complete;`));
      await app.settle();
      const screen = await t.screenshot("receive-qr-check");
      assert.equal(zbar(screen), address);

      assert.ok(await click(app, '[data-e2e="receive-save-qr"]'));
      await waitFor("the saved QR file", () => fs.existsSync(savePath) && fs.statSync(savePath).size > 0, { timeoutMs: 10000 });
      const png = fs.readFileSync(savePath);
      assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      assert.equal(zbar(savePath), address);
      await waitFor("the saved toast", async () => (await text(app, ".ui-toasts"))?.includes("QR image saved"));

      // While the core has no compact window command, the button answers with a plain failure.
      const probe = await app.invoke("receive_compact_open", {});
      assert.ok(await click(app, '[data-e2e="receive-compact"]'));
      if (!probe.ok && /not found/i.test(JSON.stringify(probe.error))) {
        await waitFor("the error toast", async () => (await text(app, ".ui-toasts"))?.includes("Error"));
      }
      assert.deepEqual(await app.session.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
    },
  },
  // One launch per language, so that each stays brisk on a loaded machine.
  ...LANGUAGES.map((language) => ({
    name: `screenshots of home, assets, asset detail and receive in ${language}`,
    async run(t) {
      const { control } = await t.useDemoBackend();
      let app = await t.launch();
      if (language !== "en-EN") {
        await app.call("kv_set", { key: "language", value: language });
        app = await t.restart();
      }
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, control);
      await waitFor("the wallets", async () => (await rowAmount(app, "btc")) !== null, { timeoutMs: 20000 });
      // Both themes of every screen with VORLO_E2E_SCREENSHOTS=1; otherwise the light one only.
      const themes = process.env.VORLO_E2E_SCREENSHOTS ? ["light", "dark"] : ["light"];
      const lang = language.slice(0, 2);
      for (const [screen, route, ready] of [
        ["home", "/home", '[data-e2e="asset-row"]'],
        ["assets", "/assets", '[data-e2e="asset-row"]'],
        ["asset", "/assets/btc", '[data-e2e="asset-chart"] [role="img"], [data-e2e="asset-chart"] .wl-empty'],
        ["receive", "/receive/usdt", '[data-e2e="receive-address"], [data-e2e="receive-preparing"]'],
      ]) {
        await go(app, route);
        await waitFor(`${screen} in ${language}`, () => app.session.find(ready), { timeoutMs: 15000 });
        const raw = await app.session.execute(
          `return (document.body.innerText.match(/\\b(desktop:[\\w.]+|(?:home|assets|asset|receive|coin|share|withdraw|history|common)\\.[a-z][\\w.]*[A-Za-z])\\b/g) || []).join(" ");`,
        );
        assert.equal(raw, "", `${screen} in ${language} shows text keys`);
        for (const name of themes) {
          await theme(app, name);
          await windowShot(t, app, `${screen}-${lang}-${name}`);
        }
      }
      assert.deepEqual(await app.session.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
    },
  })),
];
