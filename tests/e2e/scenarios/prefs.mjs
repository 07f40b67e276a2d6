// The preferences store, through the page, across a restart of the application.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

export default [
  {
    name: "kv_set values survive a restart in prefs.json",
    async run(t) {
      let app = await t.launch();
      assert.equal(await app.call("kv_get", { key: "e2e.absent" }), null);

      const value = '{"theme":"dark","note":"çok \\"güzel\\"\\n\\ttab"}';
      assert.equal(await app.call("kv_set", { key: "e2e.kept", value }), null);
      assert.equal(await app.call("kv_set", { key: "e2e.empty", value: "" }), null);
      assert.equal(await app.call("kv_set", { key: "e2e.removed", value: "x" }), null);
      assert.equal(await app.call("kv_remove", { key: "e2e.removed" }), null);

      // An argument error is the shell's own text, not an error object.
      const bad = await app.invoke("kv_set", { key: "e2e.kept" });
      assert.equal(bad.ok, false);
      assert.match(String(bad.error), /^invalid args `value` for command `kv_set`: /);

      // The page keeps keys of its own there too.
      const onDisk = JSON.parse(fs.readFileSync(path.join(t.dataDir, "prefs.json"), "utf8"));
      assert.equal(onDisk["e2e.kept"], value);
      assert.equal(onDisk["e2e.empty"], "");
      assert.ok(!("e2e.removed" in onDisk), "a removed key is gone from prefs.json");

      app = await t.restart();
      assert.equal(await app.call("kv_get", { key: "e2e.kept" }), value);
      assert.equal(await app.call("kv_get", { key: "e2e.empty" }), "");
      assert.equal(await app.call("kv_get", { key: "e2e.removed" }), null);
    },
  },
];
