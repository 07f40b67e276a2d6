// The main window shows the embedded page and where its boot state leads.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { waitFor } from "../lib/webdriver.mjs";

export default [
  {
    name: "the main window boots the embedded page",
    async run(t) {
      const app = await t.launch();
      const s = app.session;

      // The entry document, or already the route the boot step led to: either way the app's own page.
      assert.match(await s.url(), /^vorlo:\/\/localhost\/(index\.html|welcome)?(\?|$)/);
      const page = await s.execute(`
        const ipc = window.__VORLO_IPC__;
        const assets = [...document.querySelectorAll("script[src], link[href]")].map((e) => e.src || e.href);
        return {
          assets,
          label: ipc.label,
          frozen: Object.isFrozen(ipc),
        };`);
      assert.equal(page.label, "main");
      assert.ok(page.frozen, "window.__VORLO_IPC__ is frozen");
      assert.ok(page.assets.length > 0, "the page loads its scripts and styles");
      for (const url of page.assets) assert.match(url, /^vorlo:\/\/localhost\//, `asset ${url} is served by the application`);

      // Nobody is signed in and no device is registered: the boot step sends the user to the
      // welcome page in the sign-in frame, with the page's version in its footer.
      const frame = await waitFor("the sign-in frame on /welcome", async () => {
        const f = await s.execute(`
          const layout = document.querySelector('[data-e2e="auth-layout"]');
          const version = document.querySelector('[data-e2e="app-version"]');
          return layout && version && { path: location.pathname, version: version.textContent.trim() };`);
        return f && f.path === "/welcome" && f;
      });
      assert.equal(frame.version, "0.1.6");
      for (const tag of ["auth-layout", "app-version"]) {
        const el = await s.find(`[data-e2e="${tag}"]`);
        assert.ok(el && (await s.displayed(el)), `${tag} is visible`);
      }

      await app.settle();
      await t.screenshot("main-window");
    },
  },
  {
    name: "the start-up line reaches today's log file",
    async run(t) {
      const backend = await t.useBackend();
      await t.launch();
      const file = path.join(t.logDir, `vorlo-wallet-desktop.log.${new Date().toISOString().slice(0, 10)}`);
      const line = await waitFor(`the line "başlıyor" in ${file}`, () =>
        fs.existsSync(file) && fs.readFileSync(file, "utf8").split("\n").find((l) => l.includes("başlıyor")),
      { timeoutMs: 5000 });
      assert.ok(line.includes(`api_base=${backend.url}/api/v2`), line);
      assert.ok(line.includes("build=qa"), line);
      assert.ok(!/\x1b\[/.test(line), "no colour codes");
    },
  },
];
