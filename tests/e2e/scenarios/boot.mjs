// The main window shows the embedded page and its boot state.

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

      assert.match(await s.url(), /^vorlo:\/\/localhost\/(index\.html)?(\?|$)/);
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

      // The boot step has asked the core for its info and session state and rendered them.
      const boot = await waitFor("the boot status and the version from the core", async () => {
        const b = await s.execute(`
          const status = document.querySelector('[data-e2e="boot-status"]');
          const version = document.querySelector('[data-e2e="boot-version"]');
          return status && version && {
            status: status.dataset.status,
            statusText: status.textContent.trim(),
            version: version.dataset.version,
            versionText: version.textContent,
          };`);
        return b && b.version && b;
      });
      assert.equal(boot.status, "none");
      assert.ok(boot.statusText.length > 0, "the status is shown as text");
      assert.equal(boot.version, "0.1.6");
      assert.ok(boot.versionText.includes("0.1.6"), boot.versionText);
      for (const tag of ["boot-title", "boot-status", "boot-version"]) {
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
