// The main window shows the embedded page and its boot state.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { pageInTree, skip } from "../lib/harness.mjs";
import { waitFor } from "../lib/webdriver.mjs";

export default [
  {
    name: "the main window boots the embedded page",
    async run(t) {
      if (!pageInTree) skip("the tree has no page to embed yet (web/package.json)");
      const app = await t.launch();
      const s = app.session;

      assert.match(await s.url(), /^vorlo:\/\/localhost\/(index\.html)?(\?|$)/);
      const page = await s.execute(`
        const ipc = window.__VORLO_IPC__;
        const assets = [...document.querySelectorAll("script[src], link[href]")].map((e) => e.src || e.href);
        return {
          origin: location.origin,
          assets,
          label: ipc.label,
          frozen: Object.isFrozen(ipc),
          rootChildren: document.getElementById("root")?.childElementCount ?? -1,
        };`);
      assert.equal(page.label, "main");
      assert.ok(page.frozen, "window.__VORLO_IPC__ is frozen");
      assert.ok(page.assets.length > 0, "the page loads its scripts and styles");
      for (const url of page.assets) assert.match(url, /^vorlo:\/\/localhost\//, `asset ${url} is served by the application`);

      // The boot step has asked the core for its info and session state and rendered them.
      const status = await waitFor("the boot status", async () => {
        const el = await s.find('[data-e2e="boot-status"]');
        return el && (await s.displayed(el)) && (await s.text(el)).trim() && el;
      });
      assert.ok((await s.text(status)).trim().length > 0);
      const info = await app.call("app_info");
      const version = await waitFor("the version from the core", async () => {
        const el = await s.find('[data-e2e="boot-version"]');
        return el && (await s.text(el)).includes(info.version) && el;
      });
      assert.ok(await s.displayed(version));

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
