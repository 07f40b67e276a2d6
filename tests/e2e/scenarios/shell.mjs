// The signed-in shell: sidebar, status strip, command palette, deep links from a second launch,
// and no content-security-policy violation on the way.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";

import { appBinary } from "../lib/harness.mjs";
import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const CTRL = "\uE009";

// Collects violations from now on, and those the browser buffered since the page loaded.
const WATCH_CSP = `
  window.__e2eCsp = window.__e2eCsp || [];
  document.addEventListener("securitypolicyviolation", (e) => window.__e2eCsp.push(e.violatedDirective + " " + e.blockedURI));
  if (typeof ReportingObserver === "function") {
    new ReportingObserver((reports) => {
      for (const r of reports) window.__e2eCsp.push("report " + JSON.stringify(r.body));
    }, { types: ["csp-violation"], buffered: true }).observe();
  }
  return true;`;

function secondLaunch(t, url) {
  return new Promise((resolve, reject) => {
    const child = spawn(appBinary, [url], { env: t.environment(), stdio: "ignore" });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second launch did not hand over and exit"));
    }, 15000);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

const pathname = (s) => s.execute("return location.pathname;");

async function signInToShell(t, app) {
  const s = app.session;
  await s.execute(WATCH_CSP);
  // The page renders once its boot step has subscribed to the session events.
  await waitFor("the welcome page", () => s.find('[data-e2e="auth-layout"]'), { timeoutMs: 20000 });
  // Sees the session event the page's own listener (registered at boot, so earlier) also gets.
  await s.execute(`
    window.__e2eSession = null;
    const ipc = window.__VORLO_IPC__;
    const id = ipc.transformCallback((e) => { window.__e2eSession = e.payload && e.payload.status; });
    ipc.invoke("plugin:event|listen", { event: "session:changed", target: { kind: "Any" }, handler: id });`);
  await app.call("auth_login", { email: DEMO_USERS.plain.email, password: DEMO_USERS.plain.password });
  await waitFor("the session event in the page", () => s.execute(`return window.__e2eSession === "active";`));
  // The first launch is asked by a second one to open the wallet.
  assert.equal(await secondLaunch(t, "vorlowallet://open/home"), 0);
  await waitFor("the shell on /home", async () => (await pathname(s)) === "/home" && (await s.find('[data-e2e="app-shell"]')), { timeoutMs: 20000 });
}

async function pressCtrl(s, key) {
  await s.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: CTRL }, { type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "keyUp", value: CTRL }] }],
  });
  await s.cmd("DELETE", "/actions");
}

async function typeText(s, text) {
  const actions = [];
  for (const ch of text) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await s.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

async function shots(t, app, lang) {
  const s = app.session;
  await s.cmd("POST", "/window/rect", { width: 960, height: 640 }).catch(() => undefined);
  for (const theme of ["light", "dark"]) {
    await s.execute("document.documentElement.setAttribute('data-e2e-theme', arguments[0]); document.documentElement.setAttribute('data-theme', arguments[0]);", theme);
    await app.settle();
    await t.screenshot(`shell-${lang}-${theme}`);
  }
  await pressCtrl(s, "k");
  await waitFor("the palette", () => s.find('[data-e2e="palette"]'));
  await app.settle();
  await t.screenshot(`palette-${lang}-dark`);
  await s.execute(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); document.querySelector('[data-e2e="palette-input"]')?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
}

export default [
  {
    name: "a signed-in shell with sidebar, palette and deep links",
    async run(t) {
      await t.useDemoBackend();
      let app = await t.launch();
      let s = app.session;
      await signInToShell(t, app);

      // Sidebar with the navigation, user chip with the masked address, the top bar.
      const shell = await s.execute(`
        const q = (sel) => document.querySelector(sel);
        return {
          nav: [...document.querySelectorAll('[data-e2e^="nav-"]')].map((a) => a.dataset.e2e),
          active: q('[aria-current="page"]')?.dataset.e2e,
          chip: q('[data-e2e="user-chip"]')?.textContent,
          hints: [...document.querySelectorAll('.shell-nav__kbd')].map((k) => k.textContent),
          search: q('[data-e2e="search"]')?.textContent,
        };`);
      assert.deepEqual(shell.nav.slice(0, 4), ["nav-home", "nav-assets", "nav-receive", "nav-send"]);
      assert.ok(shell.nav.includes("nav-history") && shell.nav.includes("nav-addressBook") && shell.nav.includes("nav-profile"), shell.nav.join());
      assert.equal(shell.active, "nav-home");
      assert.match(shell.chip, /d•••@vorlo\.test/);
      // This machine's keyboard has Ctrl, whatever the platform name the backend is told.
      assert.ok(shell.hints.length > 0 && shell.hints.every((h) => h.startsWith("Ctrl ")), shell.hints.join());
      assert.match(shell.search, /Ctrl K/);
      await app.settle();
      await t.screenshot("shell-en-wide");

      // Ctrl+K opens the palette; typing narrows it; Enter runs the selection.
      await pressCtrl(s, "k");
      await waitFor("the palette", () => s.find('[data-e2e="palette"]'));
      await waitFor("the palette input focused", () => s.execute(`return document.activeElement?.dataset.e2e === "palette-input";`));
      const fixed = await s.execute(`return [...document.querySelectorAll('[data-e2e="palette-entry"]')].map((e) => e.dataset.id);`);
      assert.equal(fixed.length, 11);
      assert.equal(fixed[0], "nav:home");
      await typeText(s, "history");
      await waitFor("the history entry first", () => s.execute(`return document.querySelector('[data-e2e="palette-entry"]')?.dataset.id === "nav:history";`));
      await typeText(s, "\uE007");
      await waitFor("the palette to run its entry", async () => (await pathname(s)) === "/history" && !(await s.find('[data-e2e="palette"]')));
      assert.equal(await s.execute(`return document.querySelector('[aria-current="page"]')?.dataset.e2e;`), "nav-history");

      // The shortcut Ctrl+2 opens the assets; a deep link from a second launch opens the address book.
      await pressCtrl(s, "2");
      await waitFor("/assets", async () => (await pathname(s)) === "/assets");
      await secondLaunch(t, "vorlowallet://open/address-book");
      await waitFor("/address-book from the deep link", async () => (await pathname(s)) === "/address-book");
      // A link outside the allowed set does nothing.
      await secondLaunch(t, "vorlowallet://open/convert");
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await pathname(s), "/address-book");

      // Locking from the top bar goes through the core and ends on the lock screen.
      await s.execute(`document.querySelector('[data-e2e="lock"]').click();`);
      await waitFor("the lock screen", async () => (await pathname(s)) === "/lock" && (await s.find('[data-e2e="bare-layout"]')));

      assert.deepEqual(await s.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
      await t.quit();

      // Screenshots in English, then in Turkish after a restart with the stored language.
      app = await t.launch();
      await signInToShell(t, app);
      await shots(t, app, "en");
      await app.call("kv_set", { key: "language", value: "tr-TR" });
      app = await t.restart();
      s = app.session;
      await signInToShell(t, app);
      assert.equal(await s.execute(`return document.querySelector('[data-e2e="nav-home"] .shell-nav__label')?.textContent;`), "Ana sayfa");
      await shots(t, app, "tr");
      assert.deepEqual(await s.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
    },
  },
];
