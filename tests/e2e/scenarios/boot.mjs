// The main window shows the embedded page and where its boot state leads.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { assertLayout } from "../lib/ui.mjs";
import { waitFor } from "../lib/webdriver.mjs";

// Boxes that cut their text, a field whose prompt runs past it, a button narrower than its label
// and a dialog whose footer buttons run past its padding; each beside a sound twin (fx-sound).
const LAYOUT_FIXTURE = `
  const html = \`
    <div class="fx" style="position:fixed;left:0;top:0;width:300px;background:var(--c-sf);z-index:5">
      <div style="width:120px;overflow:hidden;white-space:nowrap"><span class="fx-cut">Отправить PIN-код ещё раз</span></div>
      <div style="width:120px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis"><span class="fx-sound">Отправить PIN-код ещё раз</span></div>
      <input class="fx-field" style="width:120px" placeholder="Введите команду или, например: send 100 usdt to Ayşe">
      <input class="fx-sound" style="width:120px;text-overflow:ellipsis" placeholder="Введите команду или, например: send 100 usdt to Ayşe">
      <button class="fx-button" style="width:80px;white-space:nowrap;overflow:visible">Отправить PIN-код ещё раз</button>
      <button class="ui-btn fx-sound" style="width:160px">Отправить PIN-код ещё раз</button>
    </div>\`;
  document.body.insertAdjacentHTML("beforeend", html);
  const dialog = document.createElement("dialog");
  dialog.className = "ui-dialog ui-dialog--sm fx";
  dialog.innerHTML = '<div class="ui-dialog__panel"><div class="ui-dialog__body"><p class="fx-sound">Код</p></div>' +
    '<div class="ui-dialog__foot" style="flex-wrap:nowrap"><button class="ui-btn ui-btn--primary ui-btn--md" style="flex:none;white-space:nowrap">Отправить PIN-код ещё раз сейчас</button>' +
    '<button class="ui-btn ui-btn--secondary ui-btn--md" style="flex:none;white-space:nowrap">Отмена</button></div></div>';
  document.body.append(dialog);
  dialog.showModal();`;

export default [
  {
    name: "the main window boots the embedded page; the start-up line reaches today's log file",
    async run(t) {
      const backend = await t.useBackend();
      const app = await t.launch();
      const s = app.session;

      // The start-up line, with the backend's address and the build, without colour codes.
      const file = path.join(t.logDir, `vorlo-wallet-desktop.log.${new Date().toISOString().slice(0, 10)}`);
      const line = await waitFor(`the line "başlıyor" in ${file}`, () =>
        fs.existsSync(file) && fs.readFileSync(file, "utf8").split("\n").find((l) => l.includes("başlıyor")),
      { timeoutMs: 5000 });
      assert.ok(line.includes(`api_base=${backend.url}/api/v2`), line);
      assert.ok(line.includes("build=qa"), line);
      assert.ok(!/\x1b\[/.test(line), "no colour codes");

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

      // The layout check finds each fault of a small fixture in the page's own style sheet, and
      // nothing in its sound twin.
      await assertLayout(app, "the welcome page");
      await s.execute(LAYOUT_FIXTURE);
      await assert.rejects(assertLayout(app, "the fixture"), (e) => {
        for (const line of [
          'text cut off without an ellipsis: span.fx-cut "Отправить PIN-код ещё раз"',
          'placeholder cut off without an ellipsis: input.fx-field "Введите команду или, например: send 100 usdt to Ayşe"',
          'content wider than the button: button.fx-button "Отправить PIN-код ещё раз"',
          "outside the dialog's padding: button.ui-btn.ui-btn--primary.ui-btn--md",
        ]) assert.ok(e.message.includes(line), `${line}\n in ${e.message}`);
        assert.doesNotMatch(e.message, /fx-sound/);
        return true;
      });
      await s.execute("document.querySelectorAll('.fx').forEach((e) => e.remove());");
    },
  },
];
