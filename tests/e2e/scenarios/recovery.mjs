// The web process of a signed-in application dies: the wallet comes back on its own within
// seconds, still signed in, and the log says what happened. WebKit ends the WebDriver session with
// the process it drove, so the page is watched from outside: its signed-in requests reach the
// backend again, and a second launch's deep link still moves it.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { signIn } from "../lib/ui.mjs";
import { descendantProcesses } from "../lib/process.mjs";

// The web processes of the application `parent`.
function webProcesses(parent) {
  return descendantProcesses(parent)
    .filter((p) => p.comm.startsWith("WebKitWebProces"))
    .map((p) => p.pid);
}

const logText = (t) =>
  fs.existsSync(t.logDir) ? fs.readdirSync(t.logDir).map((f) => fs.readFileSync(path.join(t.logDir, f), "utf8")).join("") : "";

// Signed-in requests of the page (the account's own paths) that the backend answered.
const signedInRequests = async (control, pathPart) =>
  (await control.requests({ path: pathPart })).filter((r) => r.status === 200);

export default [
  {
    name: "a crashed web process: the signed-in wallet answers again",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await signIn(app, DEMO_USERS.plain, { control, route: "/home", ready: "app-shell" });

      const [pid] = t.appProcesses();
      assert.ok(pid, "the application runs");
      const victims = webProcesses(pid);
      assert.equal(victims.length, 1, `one web process serves the windows: ${victims}`);
      await control.request("DELETE", "/requests");
      process.kill(victims[0], "SIGKILL");
      t.loseSession();

      // The page boots again into the core's session and asks for the account's balances.
      await waitFor("the signed-in page's requests again", async () => (await signedInRequests(control, "/peatio/account/balances")).length > 0, {
        intervalMs: 200,
      });
      assert.equal(webProcesses(pid).filter((p) => victims.includes(p)).length, 0, "the old web process is gone");
      assert.equal(webProcesses(pid).length, 1, "a new web process serves the page");
      assert.match(logText(t), /ERROR vorlo_wallet_desktop_lib::shell: web süreci sonlandı label=main reason=crashed/);
      assert.deepEqual(t.appProcesses(), [pid], "the same application, not a new one");

      // It still follows the user: a second launch's link opens the history.
      await control.request("DELETE", "/requests");
      assert.equal(await t.secondLaunch(["vorlowallet://open/history"]), 0);
      await waitFor("the history's requests", async () => (await control.requests({ path: "/peatio/account/" })).some((r) => r.status === 200));
      await new Promise((r) => setTimeout(r, 1500));
      await t.screenshot("recovered-history");
    },
  },
];
