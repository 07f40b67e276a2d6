// The wallet screens against the demo backend: home with the backend's balances and a balance
// pushed on the stream, receive with an address whose QR code reads back as that address, the
// saved QR image, the compact-window button, and screenshots of every screen.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { assertNoCsp, assertNoTextKeys, go, readQr, reloadIn, scriptClick, setTheme, signIn, SMALLEST, text, toastAfter, watchCsp, windowLook } from "../lib/ui.mjs";

const LANGUAGES = ["en-EN", "tr-TR", "ru-RU", "pl-PL"];

// The first funded asset row's amount, once the wallets have loaded.
const rowAmount = (app, code) => text(app, `[data-e2e="asset-row"][data-code="${code}"] [data-e2e="asset-amount"]`);

export default [
  {
    name: "home shows the backend's balances and a pushed balance without a reload; receive's QR, Save QR and compact window",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const savePath = path.join(t.root, "saved-qr.png");
      const app = await t.launch({ env: { VORLO_TEST_SAVE_PATH: savePath } });
      const user = DEMO_USERS.plain;
      await signIn(app, user, { control, route: "/home", ready: "home-screen" });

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
      await waitFor("the TRC-20 card", () => scriptClick(app, '[data-e2e="receive-network"][data-key="TRC20"]'), { timeoutMs: 15000 });
      const address = await waitFor("the deposit address", () =>
        app.session.execute(`return document.querySelector('[data-e2e="receive-address"]')?.dataset.address ?? null;`), { timeoutMs: 20000 });
      await waitFor("the QR image", () => app.session.execute(`return !!document.querySelector('[data-e2e="receive-qr"] img')?.complete;`));
      await app.settle();
      const screen = await t.screenshot("receive-qr-check");
      assert.equal(readQr(screen), address);

      await toastAfter(app, async () => {
        assert.ok(await scriptClick(app, '[data-e2e="receive-save-qr"]'));
        await waitFor("the saved QR file", () => fs.existsSync(savePath) && fs.statSync(savePath).size > 0, { timeoutMs: 10000 });
      }, /QR image saved/);
      const png = fs.readFileSync(savePath);
      assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      assert.equal(readQr(savePath), address);

      // While the core has no compact window command, the button answers with a plain failure.
      const probe = await app.invoke("receive_compact_open", {});
      if (!probe.ok && /not found/i.test(JSON.stringify(probe.error))) {
        await toastAfter(app, async () => assert.ok(await scriptClick(app, '[data-e2e="receive-compact"]')), /Error/);
      } else {
        assert.ok(await scriptClick(app, '[data-e2e="receive-compact"]'));
      }
      await assertNoCsp(app);
    },
  },
  // One launch: the page starts again in each language, the session kept.
  {
    name: `screenshots of home, assets, asset detail and receive in ${LANGUAGES.join(", ")}`,
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, { control, route: "/home", ready: "home-screen" });
      // Both themes of every screen with VORLO_E2E_SCREENSHOTS=1; otherwise the light one only.
      const themes = process.env.VORLO_E2E_SCREENSHOTS ? ["light", "dark"] : ["light"];
      for (const language of LANGUAGES) {
        if (language !== "en-EN") {
          await reloadIn(app, language, { path: "/home" });
          await watchCsp(app);
        }
        await waitFor("the wallets", async () => (await rowAmount(app, "btc")) !== null, { timeoutMs: 20000 });
        const lang = language.slice(0, 2);
        for (const [screen, route, ready] of [
          ["home", "/home", '[data-e2e="asset-row"]'],
          ["assets", "/assets", '[data-e2e="asset-row"]'],
          ["asset", "/assets/btc", '[data-e2e="asset-chart"] [role="img"], [data-e2e="asset-chart"] .ui-empty'],
          ["receive", "/receive/usdt", '[data-e2e="receive-address"], [data-e2e="receive-preparing"]'],
        ]) {
          await go(app, route);
          await waitFor(`${screen} in ${language}`, () => app.session.find(ready), { timeoutMs: 15000 });
          await assertNoTextKeys(app, ["home", "assets", "asset", "receive", "coin", "share", "withdraw", "history", "common"], `${screen} in ${language}`);
          for (const name of themes) {
            await setTheme(app, name);
            await windowLook(t, app, `${screen}-${lang}-${name}`);
          }
          if (screen === "home") {
            // The recent activity, with the deposit that was rejected: it did not arrive, and no
            // amount of it reads as credited.
            await waitFor("the recent activity", () => app.session.find('[data-e2e="recent-activity"]'), { timeoutMs: 15000 });
            await app.session.execute("document.querySelector('[data-e2e=\"recent-activity\"]').scrollIntoView({ block: 'center' });");
            const failed = await app.session.execute(
              "return [...document.querySelectorAll('[data-e2e=\"recent-activity\"] li')].filter((li) => li.querySelector('.ui-tx__status--failed')).map((li) => li.querySelector('.ui-tx__amount').textContent);",
            );
            assert.ok(failed.length > 0 && failed.every((amount) => !amount.startsWith("+")), `no credited-looking failed deposit: ${failed}`);
            for (const name of themes) {
              await setTheme(app, name);
              await windowLook(t, app, `home-recent-${lang}-${name}`);
            }
          }
        }
        await assertNoCsp(app);
      }
    },
  },
];
