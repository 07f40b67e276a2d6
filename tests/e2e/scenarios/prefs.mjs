// The preferences store, through the page, across a restart of the application.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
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
  {
    name: "a FIFO or a link at prefs.json neither holds the start nor is read: it is kept aside",
    async run(t) {
      const file = path.join(t.dataDir, "prefs.json");
      const kept = (n) => path.join(t.dataDir, `prefs.json.unreadable.${n}`);
      fs.mkdirSync(t.dataDir, { recursive: true });
      assert.equal(spawnSync("mkfifo", [file]).status, 0);
      let app = await t.launch();
      assert.equal(await app.call("kv_get", { key: "language" }), null);
      assert.ok(fs.lstatSync(kept(1)).isFIFO(), "the FIFO, moved aside");
      assert.equal(await app.call("kv_set", { key: "e2e.after", value: "1" }), null);
      assert.ok(fs.lstatSync(file).isFile());

      // A link to a good file elsewhere is not followed, and what it points to stays as it was.
      await t.quit();
      const elsewhere = path.join(t.root, "elsewhere.json");
      fs.writeFileSync(elsewhere, JSON.stringify({ "e2e.linked": "x" }));
      fs.rmSync(file);
      fs.symlinkSync(elsewhere, file);
      app = await t.launch();
      assert.equal(await app.call("kv_get", { key: "e2e.linked" }), null);
      assert.ok(fs.lstatSync(kept(2)).isSymbolicLink(), "the link, moved aside");
      assert.equal(await app.call("kv_set", { key: "e2e.after", value: "2" }), null);
      assert.ok(fs.lstatSync(file).isFile());
      assert.equal(fs.readFileSync(elsewhere, "utf8"), JSON.stringify({ "e2e.linked": "x" }));
    },
  },
];
