// The compact receive window and the tray popover: each is a window handle of the session.

import assert from "node:assert/strict";

import { waitFor } from "../lib/webdriver.mjs";
import { assertAccessible, click, setTheme, shots, text } from "../lib/ui.mjs";

const SAMPLE = { currency: "usdt.trc20", ticker: "USDT", network: "TRC-20 · Tron", address: "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE" };

const SNAPSHOT = {
  total: 1234.5,
  code: "USD",
  partial: false,
  unknown: false,
  at: Date.now(),
  assets: [
    { currency: "usdt.trc20", code: "USDT", balance: 1000.25, precision: 2, fiat: 1000.25 },
    { currency: "btc", code: "BTC", balance: 0.0025, precision: 8, fiat: 180.1 },
    { currency: "eth", code: "ETH", balance: 0.0151, precision: 8, fiat: 54.15 },
    { currency: "trx", code: "TRX", balance: 12, precision: 6, fiat: null },
    { currency: "sol", code: "SOL", balance: 1, precision: 8, fiat: 0 },
  ],
};

async function handles(session) {
  return session.cmd("GET", "/window/handles");
}

// The handle that is not among `known`, once it shows up.
async function newHandle(session, known) {
  return waitFor("a new window handle", async () => (await handles(session)).find((h) => !known.includes(h)));
}

async function use(session, handle) {
  await session.cmd("POST", "/window", { handle });
}

// The window's own part of the screen.
async function windowRect(session) {
  const [x, y, width, height] = await session.execute(
    "return [window.screenX, window.screenY, window.outerWidth, window.outerHeight];",
  );
  return { x: Math.max(0, x), y: Math.max(0, y), width, height };
}

export default [
  {
    name: "the compact window shows the address and the popover shows the snapshot",
    async run(t) {
      t.useTrayWatcher();
      const app = await t.launch();
      const s = app.session;
      const main = await s.cmd("GET", "/window");

      // Compact window from a call of the main page.
      assert.equal(await app.call("receive_compact_open", { args: SAMPLE }), null);
      const compact = await newHandle(s, [main]);
      await use(s, compact);
      await waitFor("the compact address", async () =>
        ((await text(app, '[data-e2e="compact-address"]')) ?? "").replace(/\s+/g, "") === SAMPLE.address);
      assert.equal(await s.execute("return JSON.stringify(window.__VORLO_COMPACT__);"), JSON.stringify(SAMPLE));
      assert.match(await text(app, ".compactwin__title"), /USDT$/);
      await assertAccessible(app, "compact-light-en");
      await app.settle();
      await t.screenshot("compact-light-en", await windowRect(s));

      // The same facts again reuse the window.
      await use(s, main);
      assert.equal(await app.call("receive_compact_open", { args: SAMPLE }), null);
      assert.equal((await handles(s)).length, 2);
      const refused = await app.invoke("receive_compact_open", { args: { ...SAMPLE, address: "short" } });
      assert.deepEqual(refused, { ok: false, error: { codes: [], kind: "bridge", message: "compact args" } });

      // The popover: a snapshot from the main page, then a click on the tray icon.
      assert.equal(await app.call("tray_set_snapshot", { snapshot: SNAPSHOT }), null);
      await t.trayActivate(700, 0);
      const popover = await newHandle(s, [main, compact]);
      await use(s, popover);
      await waitFor("the masked total", async () => (await text(app, '[data-e2e="tray-total"]')) === "••••");
      await assertAccessible(app, "popover-masked-light-en");
      await app.settle();
      await t.screenshot("popover-masked-light-en", await windowRect(s));
      await click(app, "tray-mask", { timeoutMs: 15000 });
      await waitFor("the total", async () => (await text(app, '[data-e2e="tray-total"]')) === "$1,234.50");
      assert.equal((await s.execute("return document.querySelectorAll('.traypop__asset').length;")), 4);
      await assertAccessible(app, "popover-light-en");
      await app.settle();
      await t.screenshot("popover-light-en", await windowRect(s));

      // A new snapshot reaches the open popover through "tray:snapshot".
      await use(s, main);
      assert.equal(await app.call("tray_set_snapshot", { snapshot: { ...SNAPSHOT, total: 99, partial: true } }), null);
      await use(s, popover);
      await waitFor("the new total", async () => (await text(app, '[data-e2e="tray-total"]')) === "≈ $99.00");

      // The dark theme and each other language: both pages read them when they load, and the
      // popover writes its amounts in the language's form: [total, first balance, its value].
      const amounts = {
        "ru-RU": ["≈ $99,00", "1\u00a0000,25", "$1\u00a0000,25"],
        "tr-TR": ["≈ $99,00", "1.000,25", "$1.000,25"],
        "pl-PL": ["≈ $99,00", "1\u00a0000,25", "$1\u00a0000,25"],
      };
      await use(s, main);
      await app.call("kv_set", { key: "preferences", value: JSON.stringify({ theme: "dark" }) });
      for (const language of Object.keys(amounts)) {
        const lang = language.slice(0, 2);
        // The stored dark theme, and with screenshots the light one too.
        const themes = shots ? ["dark", "light"] : ["dark"];
        const look = async (name) => {
          for (const theme of themes) {
            await setTheme(app, theme);
            await assertAccessible(app, `${name}-${theme}-${lang}`);
            await app.settle();
            await t.screenshot(`${name}-${theme}-${lang}`, await windowRect(s));
          }
          await setTheme(app, "dark");
        };
        await use(s, main);
        await app.call("kv_set", { key: "language", value: language });
        await use(s, popover);
        await s.cmd("POST", "/refresh", {});
        await waitFor("the dark popover", () => s.execute("return document.documentElement.dataset.theme === 'dark' && document.documentElement.lang === arguments[0] && !!document.querySelector('[data-e2e=\"tray-total\"]');", language));
        await look("popover-masked");
        await click(app, "tray-mask", { timeoutMs: 15000 });
        await waitFor(`the total in ${language}`, async () => (await text(app, '[data-e2e="tray-total"]')) === amounts[language][0]);
        const first = await s.execute(`const a = document.querySelector(".traypop__asset"); return [a.querySelector(".traypop__balance").textContent, a.querySelector(".traypop__fiat").textContent];`);
        assert.deepEqual(first, amounts[language].slice(1));
        await look("popover");
        await use(s, compact);
        await s.cmd("POST", "/refresh", {});
        await waitFor("the dark compact page", () => s.execute("return document.documentElement.dataset.theme === 'dark' && document.documentElement.lang === arguments[0] && !!document.querySelector('[data-e2e=\"compact-address\"]');", language));
        await look("compact");
      }

      // The popover's receive button hides it; another click shows it again.
      // (Clicked from script: WebDriver's own click waits for a frame that a hidden window never draws.)
      await use(s, popover);
      await s.execute("document.querySelector('[data-e2e=\"tray-receive\"]').click();");
      await waitFor("the popover to hide", () => s.execute("return document.visibilityState === 'hidden';"));
      await t.trayActivate(700, 0);
      await waitFor("the popover to show", () => s.execute("return document.visibilityState === 'visible';"));
    },
  },
];
