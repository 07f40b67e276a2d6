// The signed-in shell: sidebar, status strip, command palette, deep links from a second launch,
// and no content-security-policy violation on the way.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { assertNoCsp, chord, KEYS, LANGUAGES, layoutOnly, look, press, reloadIn, sel, setTheme, signIn, watchCsp } from "../lib/ui.mjs";

const pathname = (s) => s.execute("return location.pathname;");

async function signInToShell(t, app) {
  const s = app.session;
  // Violations buffered since the page loaded count as well.
  await signIn(app, DEMO_USERS.plain, { csp: "reports", layout: sel("auth-layout") });
  // The first launch is asked by a second one to open the wallet.
  assert.equal(await t.secondLaunch(["vorlowallet://open/home"]), 0);
  await waitFor("the shell on /home", async () => (await pathname(s)) === "/home" && (await s.find('[data-e2e="app-shell"]')), { timeoutMs: 20000 });
}


// The shell at the window's first size in the light theme, then at the smallest in each theme,
// and the palette.
async function shots(t, app, lang, themes = ["light", "dark"]) {
  const s = app.session;
  await setTheme(app, "light");
  await look(t, app, `shell-${lang}-wide`);
  await s.cmd("POST", "/window/rect", { width: 960, height: 640 }).catch(() => undefined);
  for (const theme of themes) {
    await setTheme(app, theme);
    await look(t, app, `shell-${lang}-${theme}`);
  }
  await chord(app, KEYS.control, "k");
  await waitFor("the palette", () => s.find('[data-e2e="palette"]'));
  await look(t, app, `palette-${lang}-dark`);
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
      assert.ok(shell.hints.length > 0 && shell.hints.every((h) => h.startsWith("Ctrl+")), shell.hints.join());
      assert.match(shell.search, /Ctrl\+K/);

      // Ctrl+K opens the palette; typing narrows it; Enter runs the selection.
      await chord(app, KEYS.control, "k");
      await waitFor("the palette", () => s.find('[data-e2e="palette"]'));
      await waitFor("the palette input focused", () => s.execute(`return document.activeElement?.dataset.e2e === "palette-input";`));
      const fixed = await s.execute(`return [...document.querySelectorAll('[data-e2e="palette-entry"]')].map((e) => e.dataset.id);`);
      assert.equal(fixed.length, 11);
      assert.equal(fixed[0], "nav:home");
      await press(app, "history");
      await waitFor("the history entry first", () => s.execute(`return document.querySelector('[data-e2e="palette-entry"]')?.dataset.id === "nav:history";`));
      await press(app, "\uE007");
      await waitFor("the palette to run its entry", async () => (await pathname(s)) === "/history" && !(await s.find('[data-e2e="palette"]')));
      assert.equal(await s.execute(`return document.querySelector('[aria-current="page"]')?.dataset.e2e;`), "nav-history");

      // The shortcut Ctrl+2 opens the assets; a deep link from a second launch opens the address book.
      await chord(app, KEYS.control, "2");
      await waitFor("/assets", async () => (await pathname(s)) === "/assets");
      await t.secondLaunch(["vorlowallet://open/address-book"]);
      await waitFor("/address-book from the deep link", async () => (await pathname(s)) === "/address-book");
      // A link outside the allowed set does nothing.
      await t.secondLaunch(["vorlowallet://open/convert"]);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await pathname(s), "/address-book");

      // Locking from the top bar goes through the core and ends on the lock screen.
      await s.execute(`document.querySelector('[data-e2e="lock"]').click();`);
      await waitFor("the lock screen", async () => (await pathname(s)) === "/lock" && (await s.find('[data-e2e="bare-layout"]')));

      await assertNoCsp(app);
    },
  },
  // The shell and its palette in each language: one launch, the page started again in each.
  {
    name: `the shell and its palette in ${LANGUAGES.join(", ")} at the smallest size`,
    async run(t) {
      await t.useDemoBackend();
      const app = await t.launch();
      const first = await app.session.cmd("GET", "/window/rect");
      await signInToShell(t, app);
      for (const language of LANGUAGES) {
        if (language !== "en-EN") {
          await reloadIn(app, language, { path: "/home" });
          await watchCsp(app, { reports: true });
          await app.session.cmd("POST", "/window/rect", { width: first.width, height: first.height });
          await waitFor("the shell on /home", async () => (await pathname(app.session)) === "/home" && (await app.session.find('[data-e2e="app-shell"]')), { timeoutMs: 20000 });
        }
        if (language === "tr-TR") {
          assert.equal(await app.session.execute(`return document.querySelector('[data-e2e="nav-home"] .shell-nav__label')?.textContent;`), "Ana sayfa");
        }
        await shots(t, app, language.slice(0, 2), layoutOnly(language) ? ["light"] : ["light", "dark"]);
        await assertNoCsp(app);
      }
    },
  },
];
