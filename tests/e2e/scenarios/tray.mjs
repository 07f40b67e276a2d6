// The compact receive window and the tray popover: each is a window handle of the session. Both
// show a signed-in user's data only, and nothing of it once that user has signed out.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { assertAccessible, assertNoCsp, click, go, scriptClick, setTheme, shots, signIn, text } from "../lib/ui.mjs";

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
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      const s = app.session;
      const main = await s.cmd("GET", "/window");
      // Both windows serve a signed-in user; this one has nothing of her own to show yet.
      await signIn(app, DEMO_USERS.empty, { control, route: "/home", ready: "home-screen" });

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

      // The popover, once it shows the page's own snapshot of the empty account; then a snapshot
      // from a call of the main page replaces it.
      await t.trayActivate(700, 0);
      const popover = await newHandle(s, [main, compact]);
      await use(s, popover);
      await waitFor("the page's own snapshot", async () => (await text(app, '[data-e2e="tray-total"]')) === "••••");
      await use(s, main);
      assert.equal(await app.call("tray_set_snapshot", { snapshot: SNAPSHOT }), null);
      await use(s, popover);
      await waitFor("the assets of the snapshot", () => s.execute("return document.querySelectorAll('.traypop__asset').length === 4;"));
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
  {
    name: "the tray menu keeps its entries across the page's relabels, and its Quit still ends the application",
    async run(t) {
      t.useTrayWatcher();
      const app = await t.launch();
      // The page's labels at start, in English: the entries the panel has read.
      const labels = (menu) => menu.map((e) => e.label);
      const first = await waitFor("the page's labels", async () => {
        const menu = await t.trayMenu();
        return JSON.stringify(labels(menu)) === JSON.stringify(["Open", "Receive", null, "Lock", null, "Quit"]) ? menu : null;
      });
      // Turkish on the next start of the page: the same entries under the same ids, new texts.
      await app.call("kv_set", { key: "language", value: "tr-TR" });
      await app.session.cmd("POST", "/refresh", {});
      const relabelled = await waitFor("the Turkish labels", async () => {
        const menu = await t.trayMenu();
        return menu[0]?.label === "Aç" ? menu : null;
      });
      assert.deepEqual(labels(relabelled), ["Aç", "Yatır", null, "Kilitle", null, "Çık"]);
      assert.deepEqual(relabelled.map((e) => e.id), first.map((e) => e.id));
      // A click the panel sends on the id it read before the relabel lands: Quit ends the app.
      await t.trayMenuClick(first[5].id);
      await waitFor("the application to end", () => t.appProcesses().length === 0, { timeoutMs: 10000 });
    },
  },
  {
    name: "after a sign-out the next user sees neither the compact window nor the popover of the last one",
    async run(t) {
      t.useTrayWatcher();
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      const s = app.session;
      const main = await s.cmd("GET", "/window");
      const depositAddress = async () => {
        await go(app, "/receive/usdt");
        await waitFor("the TRC-20 card", () => scriptClick(app, '[data-e2e="receive-network"][data-key="TRC20"]'), { timeoutMs: 15000 });
        return waitFor("the deposit address", () =>
          s.execute(`return document.querySelector('[data-e2e="receive-address"]')?.dataset.address ?? null;`), { timeoutMs: 20000 });
      };

      // The first user pops her deposit address out and opens the popover with her balances.
      await signIn(app, DEMO_USERS.plain, { control, route: "/home", ready: "home-screen" });
      const first = await depositAddress();
      assert.ok(await scriptClick(app, '[data-e2e="receive-compact"]'));
      const compact = await newHandle(s, [main]);
      await use(s, compact);
      await waitFor("her address in the compact window", async () =>
        ((await text(app, '[data-e2e="compact-address"]')) ?? "").replace(/\s+/g, "") === first);
      await t.trayActivate(700, 0);
      const popover = await newHandle(s, [main, compact]);
      await use(s, popover);
      await waitFor("her masked total", async () => (await text(app, '[data-e2e="tray-total"]')) === "••••", { timeoutMs: 15000 });
      await click(app, "tray-mask", { timeoutMs: 15000 });
      const firstTotal = await waitFor("her total", async () => {
        const v = await text(app, '[data-e2e="tray-total"]');
        return v && v !== "••••" && v !== "—" ? v : null;
      });

      // She signs out on the profile screen.
      await use(s, main);
      await go(app, "/profile");
      await click(app, "profile-logout", { timeoutMs: 15000 });
      await click(app, "profile-logout-confirm", { timeoutMs: 15000 });
      await waitFor("the welcome page", async () => (await s.execute("return location.pathname;")) === "/welcome", { timeoutMs: 15000 });
      await waitFor("the compact window to close", async () => !(await handles(s)).includes(compact));
      await use(s, popover);
      await waitFor("the popover to hide", () => s.execute("return document.visibilityState === 'hidden';"));
      await waitFor("the signed-out popover", () => s.execute("return document.querySelector('[data-e2e=\"tray-away\"]')?.dataset.session === 'signedOut';"));
      assert.equal(await text(app, '[data-e2e="tray-total"]'), null, "no total of nobody's account");

      // The next user signs in: his own address, and nowhere the first user's.
      await use(s, main);
      await signIn(app, DEMO_USERS.twoFactor, { control, route: "/home", ready: "home-screen" });
      const second = await depositAddress();
      assert.notEqual(second, first);
      assert.deepEqual((await handles(s)).sort(), [main, popover].sort());
      for (const handle of [main, popover]) {
        await use(s, handle);
        const html = await s.execute("return document.documentElement.outerHTML;");
        assert.ok(!html.includes(first), `the first user's address in window ${handle}`);
        assert.equal(await s.execute("return window.__VORLO_COMPACT__ === undefined;"), true);
      }
      await use(s, popover);
      const secondTotal = await waitFor("his own total", async () => {
        const v = await text(app, '[data-e2e="tray-total"]');
        return v && v !== "—" && v !== "••••" ? v : null;
      }, { timeoutMs: 15000 });
      assert.notEqual(secondTotal, firstTotal);
      await use(s, main);
      await app.settle();
      await t.screenshot("receive-second-user-light-en");
      await assertNoCsp(app);
    },
  },
];
