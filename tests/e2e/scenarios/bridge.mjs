// The command bridge between the page and the core, called from page script.

import assert from "node:assert/strict";

import { computerName, skip } from "../lib/harness.mjs";

export default [
  {
    name: "app_info answers every member of AppInfo in order",
    async run(t) {
      const backend = await t.useBackend();
      const app = await t.launch();
      // The automation session carries the application's own name and version.
      assert.equal(app.session.capabilities.browserName, "Vorlo Wallet");
      assert.equal(app.session.capabilities.browserVersion, "0.1.6");
      const info = await app.call("app_info");
      assert.deepEqual(Object.keys(info), [
        "version", "apiHost", "userAgent", "build", "platform", "deviceName", "vaultBackend", "qaProbe",
      ]);
      assert.deepEqual(info, {
        version: "0.1.6",
        apiHost: new URL(backend.url).host,
        userAgent: "VorloWallet-Desktop (Darwin)",
        build: "qa",
        platform: "macos",
        deviceName: `${computerName} \u00b7 macOS`,
        vaultBackend: "keychain",
        qaProbe: null,
      });
    },
  },
  {
    name: "unknown command names are refused by the shell",
    async run(t) {
      const app = await t.launch();
      // Only exact, case-sensitive names match.
      for (const name of ["no_such_command", "App_Info", "app_info ", ""]) {
        const answer = await app.invoke(name, {});
        assert.deepEqual(answer, { ok: false, error: `Command ${name} not found` }, `calling ${JSON.stringify(name)}`);
      }
    },
  },
  {
    name: "session_state answers no session on a fresh start",
    async run(t) {
      const app = await t.launch();
      const answer = await app.invoke("session_state", {});
      if (!answer.ok && answer.error === "Command session_state not found") {
        skip("the application has no session_state command yet");
      }
      assert.ok(answer.ok, `session_state was rejected: ${JSON.stringify(answer.error)}`);
      assert.deepEqual(answer.value, { status: "none", deviceRegistered: false, bioUnlock: false });
    },
  },
  {
    name: "an event emitted by the page reaches its listener",
    async run(t) {
      const app = await t.launch();
      const delivered = await app.session.executeAsync(`
        const done = arguments[0];
        const ipc = window.__VORLO_IPC__;
        const payload = { text: "ünïcødé \\"q\\" \\\\", n: 1.5, list: [null, true] };
        let listenerId;
        const handler = ipc.transformCallback((envelope) => done({ envelope, listenerId }));
        ipc.invoke("plugin:event|listen", { event: "e2e:ping", target: { kind: "Any" }, handler })
          .then((id) => { listenerId = id; return ipc.invoke("plugin:event|emit", { event: "e2e:ping", payload }); })
          .catch((e) => done({ error: e }));`);
      assert.equal(delivered.error, undefined, `event calls failed: ${JSON.stringify(delivered.error)}`);
      assert.equal(typeof delivered.listenerId, "number");
      assert.deepEqual(delivered.envelope, {
        event: "e2e:ping",
        id: delivered.listenerId,
        payload: { text: 'ünïcødé "q" \\', n: 1.5, list: [null, true] },
      });
    },
  },
];
