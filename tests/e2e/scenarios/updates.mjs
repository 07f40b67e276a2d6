// Updates end to end: a local manifest server offers a package signed with minisign; the app,
// running from an install folder of its own, checks, downloads with progress, verifies, installs
// and restarts into the installed executable.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { appBinary } from "../lib/harness.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { recordedEvents, recordEvents } from "../lib/ui.mjs";

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: "utf8", ...options });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} failed: ${r.stderr || r.error}`);
  return r.stdout;
}

// Serves `files` (path -> Buffer) on 127.0.0.1 until closed.
async function serve(files) {
  const server = http.createServer((req, res) => {
    const body = files.get(new URL(req.url, "http://x").pathname);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Length": body.length, "Content-Type": "application/octet-stream" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export default [
  {
    name: "a signed update is checked, installed with progress and restarted into",
    async run(t) {
      const work = path.join(t.root, "update");
      const install = path.join(work, "install");
      const pkg = path.join(work, "pkg");
      fs.mkdirSync(install, { recursive: true });
      fs.mkdirSync(path.join(pkg, "share"), { recursive: true });
      const installed = path.join(install, "vorlo-wallet-desktop");
      fs.copyFileSync(appBinary, installed);
      fs.chmodSync(installed, 0o755);

      // The release: the same build with a marker file beside it, signed with a fresh key.
      fs.copyFileSync(appBinary, path.join(pkg, "vorlo-wallet-desktop"));
      fs.chmodSync(path.join(pkg, "vorlo-wallet-desktop"), 0o755);
      fs.writeFileSync(path.join(pkg, "share", "release.txt"), "0.9.0\n");
      const archive = path.join(work, "release.tar.gz");
      run("tar", ["-czf", archive, "-C", pkg, "."]);
      run("minisign", ["-G", "-W", "-p", path.join(work, "k.pub"), "-s", path.join(work, "k.key")]);
      run("minisign", ["-S", "-s", path.join(work, "k.key"), "-m", archive, "-t", "vorlo 0.9.0"]);
      const packageBytes = fs.readFileSync(archive);
      const signature = fs.readFileSync(`${archive}.minisig`, "utf8");
      const pubkey = fs.readFileSync(path.join(work, "k.pub")).toString("base64");

      const files = new Map();
      const server = await serve(files);
      t.cleanup(() => server.close());
      files.set("/release.tar.gz", packageBytes);
      files.set("/latest.json", Buffer.from(JSON.stringify({
        version: "0.9.0",
        notes: "A newer build",
        pub_date: "2026-12-14T09:05:00Z",
        platforms: { "linux-x86_64": { url: `${server.origin}/release.tar.gz`, signature } },
      })));

      const app = await t.launch({
        binary: installed,
        env: { VORLO_TEST_UPDATER_ENDPOINT: `${server.origin}/latest.json`, VORLO_TEST_UPDATER_PUBKEY: pubkey },
      });
      const [pid] = t.appPids();
      assert.ok(pid, "the installed copy runs");
      const info = await app.call("update_check");
      assert.deepEqual(info, {
        version: "0.9.0", currentVersion: "0.1.6", notes: "A newer build", date: "2026-12-14 9:05:00.0 +00:00:00",
      });

      await recordEvents(app, ["update:progress"]);
      assert.equal(await app.call("update_install"), null);
      const progress = (await recordedEvents(app)).map((e) => e.payload);
      assert.ok(progress.length >= 1);
      assert.deepEqual(progress.at(-1), { downloaded: packageBytes.length, total: packageBytes.length });
      for (let i = 1; i < progress.length; i++) assert.ok(progress[i].downloaded > progress[i - 1].downloaded);
      assert.equal(fs.readFileSync(path.join(install, "share", "release.txt"), "utf8"), "0.9.0\n");
      // The running process still has the old, replaced file.
      assert.match(fs.readlinkSync(`/proc/${pid}/exe`), /\(deleted\)$/);
      assert.equal(fs.readdirSync(install).filter((n) => n.startsWith(".vorlo-update-")).length, 0);

      // The restart runs the installed executable: the same process now maps the new file.
      app.invoke("update_relaunch", {}).catch(() => {});
      await waitFor("the restarted application", () => {
        try {
          return fs.readlinkSync(`/proc/${pid}/exe`) === installed;
        } catch {
          return false;
        }
      }, { timeoutMs: 20000 });
      const starts = await waitFor("the second start-up line", () => {
        const logs = fs.readdirSync(t.logDir).map((n) => fs.readFileSync(path.join(t.logDir, n), "utf8")).join("");
        const n = logs.split("\n").filter((l) => l.includes("başlıyor")).length;
        return n >= 2 ? n : null;
      }, { timeoutMs: 20000 });
      assert.ok(starts >= 2);
    },
  },
];
