// Updates end to end: a local manifest server offers a package signed with minisign; the app,
// running from an install folder of its own, refuses a package signed as an older version, then
// checks, downloads with progress, verifies and installs; offered an older signed release before
// the restart, it reports the installed one as waiting and leaves the folder as it is; then it
// restarts into the installed executable, without the one-time arguments of its first launch.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { appBinary } from "../lib/harness.mjs";
import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { clickWhenReady, go, LANGUAGES, layoutOnly, look, recordedEvents, recordEvents, reloadIn, setTheme, signIn, SMALLEST } from "../lib/ui.mjs";

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: "utf8", ...options });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} failed: ${r.stderr || r.error}`);
  return r.stdout;
}

// Serves `files` (path -> Buffer) on 127.0.0.1 until closed; `requested` lists the paths asked for.
async function serve(files) {
  const requested = [];
  const server = http.createServer((req, res) => {
    const pathname = new URL(req.url, "http://x").pathname;
    requested.push(pathname);
    const body = files.get(pathname);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Length": body.length, "Content-Type": "application/octet-stream" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, requested, close: () => new Promise((r) => server.close(r)) };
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
      const sign = (comment, file = archive) => {
        run("minisign", ["-S", "-s", path.join(work, "k.key"), "-m", file, "-t", comment]);
        return fs.readFileSync(`${file}.minisig`, "utf8");
      };
      // The same package signed as an old release: offered as 0.9.0, it would be a downgrade.
      const oldSignature = sign("vorlo-wallet-desktop 0.1.5");
      const signature = sign("vorlo-wallet-desktop 0.9.0");
      const packageBytes = fs.readFileSync(archive);
      const pubkey = fs.readFileSync(path.join(work, "k.pub")).toString("base64");
      // A properly signed release older than 0.9.0 but newer than the running build.
      fs.writeFileSync(path.join(pkg, "share", "release.txt"), "0.8.0\n");
      const olderArchive = path.join(work, "older.tar.gz");
      run("tar", ["-czf", olderArchive, "-C", pkg, "."]);
      const olderSignature = sign("vorlo-wallet-desktop 0.8.0", olderArchive);

      const files = new Map();
      const server = await serve(files);
      t.cleanup(() => server.close());
      files.set("/release.tar.gz", packageBytes);
      files.set("/older.tar.gz", fs.readFileSync(olderArchive));
      const offer = (sig, version = "0.9.0", file = "/release.tar.gz") => files.set("/latest.json", Buffer.from(JSON.stringify({
        version,
        notes: "A newer build",
        pub_date: "2026-12-14T09:05:00Z",
        platforms: { "linux-x86_64": { url: `${server.origin}${file}`, signature: sig } },
      })));

      const deepLink = "vorlowallet://open/home";
      const app = await t.launch({
        binary: installed,
        args: [deepLink],
        env: { VORLO_TEST_UPDATER_ENDPOINT: `${server.origin}/latest.json`, VORLO_TEST_UPDATER_PUBKEY: pubkey },
      });
      const [pid] = t.appPids();
      assert.ok(pid, "the installed copy runs");
      assert.ok(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes(deepLink));

      const listing = () => fs.readdirSync(install, { recursive: true }).sort();
      const digest = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
      const before = { files: listing(), binary: digest(installed) };
      offer(oldSignature);
      assert.equal((await app.call("update_check")).version, "0.9.0");
      const refused = await app.invoke("update_install", {});
      assert.equal(refused.ok, false);
      assert.match(refused.error.message, /^update install: the package is signed as version "0\.1\.5", not as the offered 0\.9\.0$/);
      assert.deepEqual({ files: listing(), binary: digest(installed) }, before, "the install folder is untouched");

      offer(signature);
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

      // Before the restart, an older signed release is offered: the check reports the installed
      // 0.9.0 as waiting for the restart, and the install downloads nothing and changes nothing.
      const installedFiles = () => listing().filter((n) => fs.statSync(path.join(install, n)).isFile());
      const snapshot = () => Object.fromEntries(installedFiles().map((n) => [n, digest(path.join(install, n))]));
      const installed090 = snapshot();
      offer(olderSignature, "0.8.0", "/older.tar.gz");
      assert.deepEqual(await app.call("update_check"), {
        version: "0.9.0", currentVersion: "0.1.6", notes: null, date: null, pendingRestart: true,
      });
      assert.equal(await app.call("update_install"), null);
      assert.ok(!server.requested.includes("/older.tar.gz"), "the older package is never downloaded");
      assert.deepEqual(snapshot(), installed090, "the install folder is unchanged");
      assert.equal(fs.readFileSync(path.join(install, "share", "release.txt"), "utf8"), "0.9.0\n");

      // The restart runs the installed executable: the same process now maps the new file.
      app.invoke("update_relaunch", {}).catch(() => {});
      t.loseSession();
      await waitFor("the restarted application", () => {
        try {
          return fs.readlinkSync(`/proc/${pid}/exe`) === installed;
        } catch {
          return false;
        }
      }, { timeoutMs: 20000 });
      const lines = await waitFor("the second start-up line", () => {
        const logs = fs.readdirSync(t.logDir).map((n) => fs.readFileSync(path.join(t.logDir, n), "utf8")).join("");
        const all = logs.split("\n");
        return all.filter((l) => l.includes("başlıyor")).length >= 2 ? all : null;
      }, { timeoutMs: 20000 });
      // The restart's own line reached the file before the process was replaced.
      const restartLine = lines.findIndex((l) => l.includes("yeniden başlatılıyor (güncelleme)"));
      const starts = lines.flatMap((l, i) => (l.includes("başlıyor") ? [i] : []));
      assert.ok(restartLine > starts[0] && restartLine < starts[1], "the restart line comes between the two starts");
      // The deep link of the first launch is not handed to the restarted process.
      assert.deepEqual(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean), [installed, "--automation"]);
      // Nor the cache folder it gave itself: it starts from the user's, as a first launch does.
      const environ = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      assert.deepEqual(environ.filter((v) => v.startsWith("XDG_CACHE_HOME=")), [`XDG_CACHE_HOME=${t.xdg.XDG_CACHE_HOME}`]);
    },
  },
  {
    name: "About's update states in every language: an update offered, then its failed install with a retry",
    async run(t) {
      const work = path.join(t.root, "update");
      fs.mkdirSync(work, { recursive: true });
      run("minisign", ["-G", "-W", "-p", path.join(work, "k.pub"), "-s", path.join(work, "k.key")]);
      const pubkey = fs.readFileSync(path.join(work, "k.pub")).toString("base64");
      const files = new Map();
      const server = await serve(files);
      t.cleanup(() => server.close());
      // A release whose package does not verify: the install fails and offers a retry.
      files.set("/release.tar.gz", Buffer.from("not a package"));
      files.set("/latest.json", Buffer.from(JSON.stringify({
        version: "0.9.0",
        notes: "A newer build",
        pub_date: "2026-12-14T09:05:00Z",
        platforms: { "linux-x86_64": { url: `${server.origin}/release.tar.gz`, signature: "untrusted comment: none\nRWQ=\n" } },
      })));
      const { control } = await t.useDemoBackend();
      // A failed install touches nothing; this folder stands in for the install folder all the same.
      fs.mkdirSync(path.join(work, "install"));
      const app = await t.launch({
        env: { VORLO_TEST_UPDATER_ENDPOINT: `${server.origin}/latest.json`, VORLO_TEST_UPDATER_PUBKEY: pubkey, VORLO_TEST_UPDATER_DIR: path.join(work, "install") },
      });
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.plain, { control, route: "/about", ready: "about-check-updates" });
      const status = () => app.session.execute(`return document.querySelector('[data-e2e="about-update-status"]')?.textContent ?? "";`);
      const inView = () => app.session.execute(`document.querySelector('[data-e2e="about-update-status"]')?.scrollIntoView({ block: "center" });`);
      for (const language of LANGUAGES) {
        await reloadIn(app, language, { path: "/about" });
        await waitFor("the about screen", () => app.session.find('[data-e2e="about-check-updates"], [data-e2e="about-update-install"]'), { timeoutMs: 20000 });
        const lang = language.slice(0, 2);
        const themes = layoutOnly(language) ? ["light"] : ["light", "dark"];
        await clickWhenReady(app, '[data-e2e="about-check-updates"]:not(:disabled), [data-e2e="about-update-install"]');
        await waitFor("the offered update", () => app.session.find('[data-e2e="about-update-install"]'), { timeoutMs: 15000 });
        assert.match(await status(), /0\.9\.0/);
        await inView();
        for (const theme of themes) {
          await setTheme(app, theme);
          await look(t, app, `about-update-available-${lang}-${theme}`);
        }
        await clickWhenReady(app, '[data-e2e="about-update-install"]');
        await waitFor("the failed install", () => app.session.find('[data-e2e="about-update-retry"]'), { timeoutMs: 20000 });
        // The reason in the page's language; the core's own text stays in the log.
        assert.doesNotMatch(await status(), /update install|minisign/);
        if (lang === "en") assert.equal(await status(), "Update failed: the package's signature did not check out");
        await inView();
        for (const theme of themes) {
          await setTheme(app, theme);
          await look(t, app, `about-update-failed-${lang}-${theme}`);
        }
        await go(app, "/home");
      }
    },
  },
];
