// History and notifications against the demo backend: the backend's transactions and conversions
// in the list, the detail beside it (wide) or in a dialog (narrow), the saved CSV export, and one
// desktop notification for a deposit pushed on the stream.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertNoCsp, assertNoTextKeys, go, launchIn, layoutOnly, reloadIn, scriptClick, setTheme, signIn, sleep, SMALLEST, text, toastAfter, watchCsp, windowLook,
} from "../lib/ui.mjs";

const WIDE = { width: 1360, height: 860 };
const count = (app, css) => app.session.execute(`return document.querySelectorAll(arguments[0]).length;`, css);
const signInToHome = (app, control) => signIn(app, DEMO_USERS.twoFactor, { control, wait: "state", route: "/home", ready: "home-screen" });

async function setWindow(app, size) {
  await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...size });
  await waitFor("the window size", async () => (await app.session.execute("return window.innerWidth;")) >= size.width - 40, {
    timeoutMs: 5000,
  }).catch(() => {});
  await app.settle();
}

// The history draws only the rows in view: these read it as a user does, scrolling the content.
// The keys of every row, the list scrolled from top to bottom (and back to the top).
const listedKeys = (app) =>
  app.session.executeAsync(`
    const done = arguments[0];
    const area = document.querySelector('[data-e2e="content"]');
    const keys = new Set();
    area.scrollTop = 0;
    const step = () => {
      for (const row of document.querySelectorAll('[data-e2e="history-row"]')) keys.add(row.dataset.key);
      if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) {
        area.scrollTop = 0;
        return requestAnimationFrame(() => done([...keys]));
      }
      area.scrollTop += Math.max(100, area.clientHeight / 2);
      requestAnimationFrame(() => requestAnimationFrame(step));
    };
    requestAnimationFrame(step);`);

// Clicks the row of this key once scrolling has brought it into the list.
const clickRow = (app, key) =>
  waitFor(`the row ${key}`, () =>
    app.session.executeAsync(`
      const [key, done] = arguments;
      const area = document.querySelector('[data-e2e="content"]');
      const row = () => document.querySelector('[data-e2e="history-row"][data-key="' + CSS.escape(key) + '"]');
      const step = () => {
        if (row()) {
          row().scrollIntoView({ block: "nearest" });
          row().click();
          return done(true);
        }
        if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) return done(false);
        area.scrollTop += Math.max(100, area.clientHeight / 2);
        requestAnimationFrame(() => requestAnimationFrame(step));
      };
      area.scrollTop = 0;
      requestAnimationFrame(step);`, key));

// The detail key of the demo user's send on hold.
async function heldKey(control) {
  const txs = await control.get("/transactions", { email: DEMO_USERS.twoFactor.email });
  const held = (txs.transactions ?? txs).find((r) => r.state === "skipped");
  return `withdraw:${held.currency}:${Date.parse(held.created_at)}`;
}

// The detail of a pending deposit in the narrow window's dialog, its status and progress, when
// the list has one; the dialog closed again.
async function pendingDepositShot(t, app, name) {
  const pending = await app.session.execute(`return [...document.querySelectorAll('[data-e2e="history-row"]')].find((r) => /^deposit:/.test(r.dataset.key) && r.querySelector('.ui-tx__status--pending'))?.dataset.key ?? null;`);
  if (!pending) return;
  await clickRow(app, pending);
  await waitFor("the detail dialog", () => app.session.find('dialog[open] [data-e2e="tx-detail"]'));
  await windowLook(t, app, name);
  assert.ok(await scriptClick(app, "dialog[open] .ui-dialog__close"));
  await waitFor("the dialog to close", async () => !(await app.session.execute("return !!document.querySelector('dialog[open]');")));
}

const noTextKeys = (app, where) => assertNoTextKeys(app, ["history", "txDetail", "notifications", "common"], where);

// What the page hands to the core's notify_show, recorded at the page's script interface.
const RECORD_NOTICES = `
  const ipc = window.__VORLO_IPC__;
  window.__e2eNotices = [];
  const original = ipc.invoke;
  try {
    ipc.invoke = function (cmd, args) {
      if (cmd === "notify_show") window.__e2eNotices.push({ title: args.title, body: args.body });
      return original.call(ipc, cmd, args);
    };
  } catch {}
  return ipc.invoke !== original;`;

// The notifier's own log lines: the private test bus has no notification server, so every notice
// the core hands to the desktop ends in one "bildirim gösterilemedi" warning.
function notifierAttempts(t) {
  if (!fs.existsSync(t.logDir)) return 0;
  let n = 0;
  for (const file of fs.readdirSync(t.logDir)) {
    n += (fs.readFileSync(path.join(t.logDir, file), "utf8").match(/bildirim gösterilemedi/g) || []).length;
  }
  return n;
}

export default [
  {
    name: "history lists the backend's transactions, opens the detail, saves the CSV; a pushed deposit raises one notification",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const savePath = path.join(t.root, "history.csv");
      const app = await t.launch({ env: { VORLO_TEST_SAVE_PATH: savePath } });
      await setWindow(app, WIDE);
      await signInToHome(app, control);
      const email = DEMO_USERS.twoFactor.email;
      const txs = await control.get("/transactions", { email });
      const rows = txs.transactions ?? txs;
      const conversions = (await control.get("/conversions", { email })).conversions;

      await go(app, "/history");
      await waitFor("every transaction and conversion", async () => (await listedKeys(app)).length === rows.length + conversions.length, {
        timeoutMs: 20000,
      });
      await noTextKeys(app, "history");
      assert.match(await text(app, '[data-e2e="history-side"]'), /Select a transaction to see details/);

      // The on-hold send in the side panel.
      const key = await heldKey(control);
      await clickRow(app, key);
      await waitFor("the detail panel", () => app.session.find(`[data-e2e="history-side"] [data-e2e="tx-detail"][data-key="${key}"]`));
      assert.equal(await text(app, '[data-e2e="tx-detail-status"]'), "On hold — funds reserved");
      assert.ok(await app.session.find('[data-e2e="tx-onhold"]'));
      assert.equal(
        await app.session.execute("return decodeURIComponent(location.pathname);"),
        `/history/${key}`,
      );
      await windowLook(t, app, "history-wide-en-light");

      // A credited deposit with its explorer link.
      const credited = rows.find((r) => r.type === "deposit" && r.state === "collected" && r.currency === "btc");
      await clickRow(app, `deposit:btc:${credited.txid}`);
      await waitFor("the deposit's detail", async () => (await text(app, '[data-e2e="tx-explorer"]')) === "Open in Mempool");
      // A token's withdrawal links to the explorer of its network (USDT on TRC-20: Tron's).
      const sent = rows.find((r) => r.type === "withdraw" && r.state === "succeed" && r.currency === "usdt.trc20");
      await clickRow(app, `withdraw:usdt.trc20:${Date.parse(sent.created_at)}`);
      await waitFor("the withdrawal's detail", async () => (await text(app, '[data-e2e="tx-explorer"]')) === "Open in Tronscan");
      await windowLook(t, app, "history-token-withdrawal-en-light");

      // The export: one line per transaction, two per conversion, plus the header.
      const n = rows.length + conversions.length;
      await toastAfter(app, async () => {
        assert.ok(await scriptClick(app, '[data-e2e="history-export"]'));
        await waitFor("the saved CSV", () => fs.existsSync(savePath) && fs.statSync(savePath).size > 0, { timeoutMs: 10000 });
      }, new RegExp(`${n} transactions saved as CSV`));
      const csv = fs.readFileSync(savePath, "utf8");
      const lines = csv.split("\n");
      assert.equal(lines[0], '"Date","Type","Coin","Network","Amount","Fiat (USD)","Status","TXID"');
      assert.equal(lines.length, 1 + rows.length + 2 * conversions.length);
      assert.ok(!csv.endsWith("\n"));

      // Narrow: the detail opens in a dialog, whose close returns to the list.
      await setWindow(app, SMALLEST);
      await clickRow(app, key);
      await waitFor("the detail dialog", () => app.session.find('dialog[open] [data-e2e="tx-detail"]'));
      await windowLook(t, app, "history-narrow-en-light");
      assert.ok(await scriptClick(app, "dialog[open] .ui-dialog__close, dialog[open] [aria-label='Close']"));
      await waitFor("the list again", async () => (await app.session.execute("return location.pathname;")) === "/history");
      await pendingDepositShot(t, app, "history-detail-en-light");

      // A deposit arriving: the stream's push makes the poller load, and one notice is raised.
      // The injected interface may be read-only; then only the core's side is checked.
      const watched = await app.session.execute(RECORD_NOTICES);
      const before = notifierAttempts(t);
      await control.post("/deposit", { email, currency: "trx", amount: "42.5", state: "collected" });
      await waitFor("the notifier's attempt", () => notifierAttempts(t) > before, { timeoutMs: 15000 });
      await sleep(3000);
      assert.equal(notifierAttempts(t), before + 1, "one notice reached the desktop's notifier");
      if (!watched) console.log("  (the page's notify_show arguments are not observable here: read-only interface)");
      if (watched) {
        const notices = await app.session.execute("return window.__e2eNotices;");
        assert.equal(notices.length, 1, JSON.stringify(notices));
        assert.equal(notices[0].title, "Transfer received");
        assert.match(notices[0].body, /^\+42\.5\sTRX was credited to your account\.$/);
      }
      await waitFor("the new row", async () => (await listedKeys(app)).length === n + 1, { timeoutMs: 10000 });
      // The bell counts it with the rest.
      assert.match(await app.session.execute(`return document.querySelector('[data-e2e="bell"]').getAttribute("aria-label");`), /unread$/);

      // Notifications: all read after "Mark all as read".
      await go(app, "/notifications");
      await waitFor("the notifications", () => app.session.find('[data-e2e="notification-item"]'), { timeoutMs: 15000 });
      await noTextKeys(app, "notifications");
      await windowLook(t, app, "notifications-en-light");
      await setTheme(app, "dark");
      await windowLook(t, app, "notifications-en-dark");
      await setTheme(app, "light");
      assert.ok(await scriptClick(app, '[data-e2e="notifications-mark-read"]'));
      await waitFor("no unread item", async () => (await count(app, ".nt-item--unread")) === 0);
      // The bell hears the count from the shell's poller, a render after the list.
      await waitFor("no unread badge on the bell", async () =>
        (await app.session.execute(`return document.querySelector('[data-e2e="bell"] .shell-bell__badge');`)) === null);
      // An item leads to its transaction.
      assert.ok(await scriptClick(app, '[data-e2e="notification-item"]'));
      await waitFor("the transaction from the notification", async () =>
        (await app.session.execute("return location.pathname;")).startsWith("/history/"));
      await assertNoCsp(app);
    },
  },
  // One launch, started in Turkish; the page starts again in each further language, the session
  // kept.
  {
    name: "history and notifications in tr-TR, pl-PL and ru-RU, light and dark",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const languages = ["tr-TR", "pl-PL", "ru-RU"];
      const app = await launchIn(t, languages[0]);
      await setWindow(app, WIDE);
      await signInToHome(app, control);
      const key = await heldKey(control);
      for (const language of languages) {
        const lang = language.slice(0, 2);
        const dark = !layoutOnly(language);
        if (language !== languages[0]) {
          await reloadIn(app, language, { path: "/home" });
          await watchCsp(app);
          await waitFor("the signed-in shell", () => app.session.find('[data-e2e="app-shell"]'), { timeoutMs: 20000 });
          await setWindow(app, WIDE);
        }
        await go(app, "/history");
        await waitFor("the history rows", () => app.session.find('[data-e2e="history-row"]'), { timeoutMs: 20000 });
        // The on-hold send in the side panel, as in English.
        await clickRow(app, key);
        await waitFor("the detail panel", () => app.session.find(`[data-e2e="history-side"] [data-e2e="tx-detail"][data-key="${key}"]`));
        await noTextKeys(app, `history (${lang})`);
        await windowLook(t, app, `history-wide-${lang}-light`);
        if (dark) {
          await setTheme(app, "dark");
          await windowLook(t, app, `history-wide-${lang}-dark`);
        }
        await setWindow(app, SMALLEST);
        await go(app, "/history");
        await waitFor("the list without a detail", async () => !(await app.session.execute("return !!document.querySelector('dialog[open]');")));
        // The send on hold and a pending deposit in the narrow window's dialog.
        await clickRow(app, key);
        await waitFor("the detail dialog", () => app.session.find('dialog[open] [data-e2e="tx-detail"]'));
        await windowLook(t, app, `history-narrow-${lang}-${dark ? "dark" : "light"}`);
        assert.ok(await scriptClick(app, "dialog[open] .ui-dialog__close"));
        await waitFor("the list again", async () => (await app.session.execute("return location.pathname;")) === "/history");
        await pendingDepositShot(t, app, `history-detail-${lang}-${dark ? "dark" : "light"}`);
        await go(app, "/notifications");
        await waitFor("the notifications", () => app.session.find('[data-e2e="notification-item"]'), { timeoutMs: 15000 });
        await noTextKeys(app, `notifications (${lang})`);
        if (dark) await windowLook(t, app, `notifications-${lang}-dark`);
        await setTheme(app, "light");
        await windowLook(t, app, `notifications-${lang}-light`);
        await assertNoCsp(app);
      }
    },
  },
];
