// What every scenario runs in: a private home with its own XDG folders, a fake backend on
// 127.0.0.1, WebKitWebDriver on a private D-Bus session bus with its own unlocked keyring, and the
// application launched by it.
// Everything a scenario starts is ended in `tearDown`, also when the scenario failed; a failed
// scenario leaves its screenshot, the application's log folder and the driver's output (which
// holds the application's standard error) in tests/e2e/artifacts/<scenario>/.

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import fsp from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startBackend } from "./backend.mjs";
import { startDemoBackend } from "./demo.mjs";
import { timed } from "./timing.mjs";
import { Driver, waitFor } from "./webdriver.mjs";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const artifactsRoot = path.join(repoRoot, "tests/e2e/artifacts");
export const appBinary = path.resolve(process.env.VORLO_E2E_APP || path.join(repoRoot, "build/debug/vorlo-wallet-desktop"));
export const fakeBackend = path.resolve(process.env.VORLO_E2E_FAKE_BACKEND || path.join(repoRoot, "build/debug/tests/fake-backend"));
export const fakeSniWatcher = path.resolve(process.env.VORLO_E2E_SNI_WATCHER || path.join(repoRoot, "build/debug/tests/fake-sni-watcher"));
export const identifier = "com.vorlo.wallet.desktop";
// The device name the application reports under the scenarios' environment.
export const computerName = "Vorlo E2E";

export class Skip extends Error {}
// Ends the scenario as skipped, with the reason for the reader.
export function skip(reason) {
  throw new Skip(reason);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Signals a whole process group (the leader was spawned detached); a gone group is fine.
function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {}
}

async function stopChild(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) {
    killGroup(child, "SIGKILL");
    return;
  }
  const exited = new Promise((r) => child.once("exit", r));
  killGroup(child, "SIGTERM");
  if (await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)])) {
    killGroup(child, "SIGKILL");  // leftovers of the group
    return;
  }
  killGroup(child, "SIGKILL");
  await Promise.race([exited, sleep(1000)]);
}

// An Xvfb of its own on a display it picks itself (-displayfd), for the whole run.
export async function startXvfb() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
    detached: true,
  });
  let stderr = "";
  child.stdio[2].on("data", (d) => (stderr += d));
  const display = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 10000);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${stderr}`));
    });
    child.stdio[3].on("data", (d) => {
      out += d;
      const m = out.match(/^(\d+)\n/);
      if (m) {
        clearTimeout(timer);
        resolve(`:${m[1]}`);
      }
    });
  });
  return { display, stop: () => stopChild(child) };
}

// Processes of the application's binaries (a replaced file still counts) that run with this
// scenario's home.
function appProcesses(home, binaries = [appBinary]) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!binaries.includes(fs.readlinkSync(`/proc/${entry}/exe`).replace(/ \(deleted\)$/, ""))) continue;
      const env = fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (env.includes(`HOME=${home}`)) found.push(Number(entry));
    } catch {}
  }
  return found;
}

// Whether the process has ended all of it: gone, or a zombie whose threads have all exited. A
// killed process loses its /proc/<pid>/exe first, but keeps its files, the single-instance
// socket among them, until its last thread is torn down.
function ended(pid) {
  let status;
  try {
    status = fs.readFileSync(`/proc/${pid}/status`, "latin1");
  } catch {
    return true;
  }
  return /^State:\s+[ZX]/m.test(status) && /^Threads:\s+1$/m.test(status);
}

function processState(pid) {
  if (ended(pid)) return "ended";
  try {
    fs.readlinkSync(`/proc/${pid}/exe`);
    return "still runs";
  } catch {
    return "is ending";
  }
}

// What came of a launch whose WebDriver session did not start: whether a process of the
// application was seen and whether it still runs, and the driver's log since the launch (it holds
// the application's standard error).
function launchReport(pids, driverLog, logStart) {
  const seen = [...pids];
  const processes = seen.length === 0
    ? "no process of the application was seen"
    : seen.map((pid) => `the application's process ${pid} started and ${processState(pid)}`).join("; ");
  let log = "";
  try {
    const text = fs.readFileSync(driverLog).subarray(logStart).toString("utf8").trim();
    log = text ? `; the driver's log since the launch ends:\n    ${text.split("\n").slice(-10).join("\n    ")}` : "; the driver's log has nothing since the launch";
  } catch {}
  return processes + log;
}

// The application as one launch of it: a WebDriver session on its main window.
export class App {
  constructor(session) {
    this.session = session;
  }

  // Waits for the embedded page's script interface; the document has loaded by then.
  async ready(timeoutMs = 20000) {
    await waitFor(
      "the page and window.__VORLO_IPC__",
      () => this.session.execute("return document.readyState === 'complete' && typeof window.__VORLO_IPC__ === 'object';"),
      { timeoutMs },
    );
  }

  // Waits until the page has painted its current state (two animation frames) and the window has
  // had a moment to reach the screen.
  settle() {
    return timed("settle", () => this.painted());
  }

  async painted() {
    await this.session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    await sleep(250);
  }

  // Calls a command through the page's bridge: {ok: true, value} or {ok: false, error} with the
  // rejection exactly as the page saw it. The answer travels as JSON text, since WebDriver's own
  // serialisation does not keep the order of members.
  async invoke(command, args) {
    const text = await this.session.executeAsync(
      `const [command, args, done] = arguments;
       const ipc = window.__VORLO_IPC__;
       const answer = (a) => done(JSON.stringify(a));
       if (!ipc) return answer({ ok: false, error: "window.__VORLO_IPC__ is missing" });
       Promise.resolve()
         .then(() => ipc.invoke(command, args))
         .then((value) => answer({ ok: true, value: value === undefined ? null : value }),
               (e) => answer({ ok: false, error: e instanceof Error ? "thrown " + e.name + ": " + e.message : e }));`,
      command,
      args ?? {},
    );
    return JSON.parse(text);
  }

  // The answer of a command that must succeed.
  async call(command, args) {
    const a = await this.invoke(command, args);
    if (!a.ok) throw new Error(`${command} was rejected: ${JSON.stringify(a.error)}`);
    return a.value;
  }
}

export class Context {
  constructor(name, { display }) {
    this.name = name;
    this.display = display;
    this.artifacts = path.join(artifactsRoot, name.replace(/[^A-Za-z0-9._-]+/g, "-"));
    this.app = null;
    this.backend = null;
    this.driverProc = null;
    this.driver = null;
    this.binaries = [appBinary];
    this.cleanups = [];
  }

  async setUp() {
    await fsp.rm(this.artifacts, { recursive: true, force: true });
    this.root = await fsp.mkdtemp(path.join(os.tmpdir(), "vorlo-e2e-"));
    this.home = path.join(this.root, "home");
    this.xdg = {
      XDG_CONFIG_HOME: path.join(this.root, "config"),
      XDG_DATA_HOME: path.join(this.root, "data"),
      XDG_STATE_HOME: path.join(this.root, "state"),
      XDG_CACHE_HOME: path.join(this.root, "cache"),
      XDG_RUNTIME_DIR: path.join(this.root, "runtime"),
    };
    await fsp.mkdir(this.home);
    for (const dir of Object.values(this.xdg)) await fsp.mkdir(dir, { mode: 0o700 });
    this.driverLog = path.join(this.root, "driver.log");
    this.backendLog = path.join(this.root, "backend.log");
  }

  // The application's data folder (prefs.json) and log folder.
  get dataDir() {
    return path.join(this.xdg.XDG_DATA_HOME, identifier);
  }
  get logDir() {
    return path.join(this.xdg.XDG_STATE_HOME, identifier);
  }

  // Starts the fake backend with these routes (none: every request answers 404); call it before
  // `launch`, which otherwise starts one without routes.
  async useBackend(routes = []) {
    if (this.backend) await this.backend.stop();
    this.backend = await timed("backend start", () => startBackend(fakeBackend, routes, {
      scriptFile: path.join(this.root, "backend-routes.json"),
      logFile: this.backendLog,
    }));
    return this.backend;
  }

  // Starts the stateful demo backend (tools/demo-backend) instead; call it before `launch`.
  // Options: `settings` (the control API's settings, e.g. {stepMs: 0, beneficiaryActivation:
  // "auto"}). Answers {url, apiBase, control} with the control API's helpers (lib/demo.mjs).
  async useDemoBackend({ settings } = {}) {
    if (this.backend) await this.backend.stop();
    this.backend = await timed("backend start", () => startDemoBackend(repoRoot, { logFile: this.backendLog }));
    if (settings) await this.backend.control.settings(settings);
    return { url: this.backend.url, apiBase: `${this.backend.url}/api/v2`, control: this.backend.control };
  }

  environment(extra) {
    const env = {};
    for (const [k, v] of Object.entries(process.env)) {
      if (/^(VORLO_|XDG_|DBUS_|WAYLAND_)/.test(k) || k === "COMPUTERNAME" || k === "HOSTNAME") continue;
      env[k] = v;
    }
    return {
      ...env,
      ...this.xdg,
      HOME: this.home,
      DISPLAY: this.display,
      GDK_BACKEND: "x11",
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      COMPUTERNAME: computerName,
      VORLO_API_BASE: `${this.backend.url}/api/v2`,
      // The updater's own addresses are on the internet: its checks go to a loopback port nothing
      // listens on, unless the scenario serves a manifest of its own.
      VORLO_TEST_UPDATER_ENDPOINT: "http://127.0.0.1:9/latest.json",
      // The rendering a user of this machine gets: under automation the application would keep
      // compositing on for WebDriver's own screenshots, which the scenarios do not take.
      VORLO_ACCELERATION: "probe",
      ...extra,
    };
  }

  // WebKitWebDriver, started once per scenario with the scenario's environment, which the
  // application it launches inherits.
  startDriver(env) {
    return timed("driver start", () => this.spawnDriver(env));
  }

  async spawnDriver(env) {
    const port = await freePort();
    const log = fs.openSync(this.driverLog, "a");
    // The bus gets an unlocked login keyring of the scenario's own (created under its home on
    // first use), as a signed-in desktop has; the keyring daemon ends with the bus.
    let script = 'printf e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec WebKitWebDriver "$@"';
    // With useTrayWatcher, a StatusNotifierWatcher runs on the same bus, so the tray is a status
    // notifier item that the scenario can click (trayActivate).
    if (this.trayWatcherFile) script = `"${fakeSniWatcher}" "${this.trayWatcherFile}" & ${script}`;
    this.driverProc = spawn("dbus-run-session", ["--", "sh", "-c", script, "sh", `--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", log, log],
      detached: true,
    });
    fs.closeSync(log);
    this.driver = new Driver(`http://127.0.0.1:${port}`);
    const proc = this.driverProc;
    await waitFor("WebKitWebDriver", async () => {
      if (proc.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${proc.exitCode}`);
      return this.driver.ready();
    }, { timeoutMs: 15000 });
  }

  // Launches the application through WebDriver and waits for its page. `env` adds to (or with
  // undefined values removes from) the scenario's environment; it applies from the first launch.
  // `binary` runs another copy of the application.
  async launch({ env, args = [], binary = appBinary } = {}) {
    if (!this.binaries.includes(binary)) this.binaries.push(binary);
    if (!this.backend) await this.useBackend();
    if (!this.driver) {
      const full = this.environment(env);
      for (const [k, v] of Object.entries(full)) if (v === undefined) delete full[k];
      await this.startDriver(full);
    }
    return this.open(binary, args);
  }

  // A WebDriver session that launches `binary`, once its page is ready.
  open(binary, args = []) {
    return timed("launch", () => this.openSession(binary, args));
  }

  async openSession(binary, args) {
    const logStart = fs.existsSync(this.driverLog) ? fs.statSync(this.driverLog).size : 0;
    const seen = new Set();
    const watch = setInterval(() => this.appProcesses().forEach((pid) => seen.add(pid)), 250);
    let session;
    try {
      session = await this.driver.newSession({
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      });
    } catch (e) {
      e.message += ` (${launchReport(seen, this.driverLog, logStart)})`;
      throw e;
    } finally {
      clearInterval(watch);
    }
    this.app = new App(session);
    await session.setTimeouts({ script: 15000, implicit: 0 });
    await this.app.ready();
    return this.app;
  }

  // Ends the running application and waits until no process of it is left.
  quit() {
    return timed("quit", () => this.closeApp());
  }

  async closeApp() {
    if (!this.app) return;
    const app = this.app;
    this.app = null;
    // Taken before the close: a process being torn down can no longer be told by its binary.
    const pids = this.appProcesses();
    if (app.lost) {
      // WebDriver would wait out its time-out on a page or process it no longer reaches.
      for (const pid of pids) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {}
      }
    } else {
      try {
        await app.session.close();
      } catch {}
    }
    await this.reapApp(pids);
  }

  // Says that the running application is no longer the one its WebDriver session drives (it
  // replaced its own process, or the session's page went with a crashed web process): it is
  // then ended by signal, not through the session.
  loseSession() {
    if (this.app) this.app.lost = true;
  }

  // Waits until these processes and every other one of the application have ended all of them
  // (a relaunch before that hands over to the old one's socket), else kills them.
  async reapApp(pids = []) {
    const left = () => [...new Set([...pids, ...appProcesses(this.home, this.binaries)])].filter((pid) => !ended(pid));
    try {
      await waitFor("the application to exit", () => left().length === 0, { timeoutMs: 5000 });
    } catch {
      for (const pid of left()) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
      await waitFor("the killed application to end", () => left().length === 0, { timeoutMs: 5000 }).catch(() => {});
    }
  }

  // The process ids of the running application (its web and network processes are its children).
  appProcesses() {
    return appProcesses(this.home, this.binaries);
  }

  // A second launch of the application with these arguments, as the desktop would start it; its
  // exit code once it has handed over to the running one.
  secondLaunch(args) {
    return timed("second launch", () => this.spawnSecond(args));
  }

  spawnSecond(args) {
    return new Promise((resolve, reject) => {
      const child = spawn(appBinary, args, { env: this.environment(), stdio: "ignore" });
      const timer = setTimeout(() => {
        child.kill("SIGKILL");
        reject(new Error("the second launch did not hand over and exit"));
      }, 15000);
      child.once("exit", (code) => {
        clearTimeout(timer);
        resolve(code);
      });
    });
  }

  // The same home, a fresh process.
  async restart() {
    await this.quit();
    return this.open(appBinary);
  }

  // Call before the first launch.
  useTrayWatcher() {
    this.trayWatcherFile = path.join(this.root, "sni-watcher.txt");
  }

  // Calls the registered tray item's object at `objectPath`, as the panel would; gdbus's printed
  // answer.
  async trayCall(objectPath, method, ...args) {
    const [address, service] = await waitFor("the tray item's registration", () => {
      const lines = fs.existsSync(this.trayWatcherFile) ? fs.readFileSync(this.trayWatcherFile, "utf8").split("\n").filter(Boolean) : [];
      return lines.length >= 2 ? [lines[0], lines.at(-1)] : null;
    });
    const r = spawnSync("gdbus", ["call", "--address", address, "--dest", service, "--object-path", objectPath,
      "--method", method, "--", ...args.map(String)], { timeout: 10000, encoding: "utf8" });
    if (r.status !== 0) throw new Error(`${method} failed: ${r.stderr || r.error}`);
    return r.stdout;
  }

  // A released left click on the tray icon, at this screen point.
  async trayActivate(x = 0, y = 0) {
    await this.trayCall("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", x, y);
  }

  // The tray menu's entries as the panel reads them: [{id, label}], a separator's label null.
  async trayMenu() {
    const layout = await this.trayCall("/MenuBar", "com.canonical.dbusmenu.GetLayout", 0, -1, "[]");
    const entries = [];
    for (const [, id, props] of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      entries.push({ id: Number(id), label: /'label': <'([^']*)'>/.exec(props)?.[1] ?? null });
    }
    return entries;
  }

  // A click on the tray menu's entry of this id, as the panel sends it.
  async trayMenuClick(id) {
    await this.trayCall("/MenuBar", "com.canonical.dbusmenu.Event", id, "clicked", "<0>", 0);
  }

  // Saves a screenshot of the whole screen, as a person would see it (WebDriver's own screenshot
  // shows the main view alone, and needs compositing on).
  // `crop` ({x, y, width, height}) keeps one part of the screen, e.g. a small window.
  screenshot(name, crop) {
    return timed("screenshot", () => this.shoot(name, crop));
  }

  async shoot(name, crop) {
    await fsp.mkdir(this.artifacts, { recursive: true });
    const file = path.join(this.artifacts, `${name}.png`);
    const args = ["-window", "root"];
    if (crop) args.push("-crop", `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, "+repage");
    const r = spawnSync("import", [...args, file], { env: { ...process.env, DISPLAY: this.display }, timeout: 10000 });
    if (r.status !== 0) throw new Error(`screenshot failed: ${r.stderr || r.error}`);
    return file;
  }

  async keepEvidence() {
    await this.screenshot("failure").catch((e) => console.error(`  ${e.message}`));
    await fsp.mkdir(this.artifacts, { recursive: true });
    if (fs.existsSync(this.logDir)) await fsp.cp(this.logDir, path.join(this.artifacts, "logs"), { recursive: true });
    if (fs.existsSync(this.dataDir)) await fsp.cp(this.dataDir, path.join(this.artifacts, "data"), { recursive: true });
    if (fs.existsSync(this.driverLog)) await fsp.copyFile(this.driverLog, path.join(this.artifacts, "driver.log"));
    for (const file of ["backend.log", "backend-routes.json"]) {
      const from = path.join(this.root, file);
      if (fs.existsSync(from)) await fsp.copyFile(from, path.join(this.artifacts, file));
    }
  }

  async tearDown(failed) {
    if (failed) {
      try {
        await this.keepEvidence();
      } catch (e) {
        console.error(`  (could not keep all evidence: ${e.message})`);
      }
    }
    await this.quit();
    await stopChild(this.driverProc);
    if (this.home) await this.reapApp();
    if (this.backend) await this.backend.stop();
    for (const fn of this.cleanups.reverse()) await Promise.resolve(fn()).catch(() => {});
    if (this.root) await fsp.rm(this.root, { recursive: true, force: true });
  }

  // Runs `fn` when the scenario ends, whatever its outcome.
  cleanup(fn) {
    this.cleanups.push(fn);
  }

  // Process ids of this scenario's running application.
  appPids() {
    return appProcesses(this.home, this.binaries);
  }
}
