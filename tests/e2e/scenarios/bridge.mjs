// The command bridge between the page and the core, called from page script.

import assert from "node:assert/strict";

import { computerName } from "../lib/harness.mjs";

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
        userAgent: "VorloWallet-Desktop (Linux)",
        build: "qa",
        platform: "linux",
        deviceName: `${computerName} \u00b7 Linux`,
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
    name: "a fresh start has no session and no registered device",
    async run(t) {
      const app = await t.launch();
      assert.deepEqual(await app.call("session_state"), { status: "none", deviceRegistered: false, bioUnlock: false });
      // Read from the scenario's own, empty keyring over the Secret Service.
      assert.equal(await app.call("vault_registration"), null);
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
