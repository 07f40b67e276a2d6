// Idle CPU of each case's process tree (UI, web and network processes), in one run under one
// Xvfb: the bare window (bench/bare_webview), the application signed out, and signed in on Home
// with the demo backend's small and large accounts, each with an unread pending deposit (the
// notification poller then loads the feed every 15 s) and without one (every 60 s). Each case is
// left alone for SETTLE_S, then measured for SECONDS; the feed loads the backend saw in that
// time are counted, so a figure always shows which polls it includes.
//   node bench/desktop_idle_cpu.mjs APP BARE [SECONDS]
// bench/desktop_idle_cpu.sh runs it. VORLO_BENCH_SETTLE (5), VORLO_BENCH_CASES (a list of
// case names joined by ";", default all) and VORLO_BENCH_THREADS=1 (each thread from 0.1 %) change the run.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { Context, startXvfb } from "../tests/e2e/lib/harness.mjs";
import { DEMO_USERS } from "../tests/e2e/lib/demo.mjs";
import { waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { go, signIn } from "../tests/e2e/lib/ui.mjs";
import { childProcesses } from "../tests/e2e/lib/process.mjs";

const [binary, bare, secondsArg] = process.argv.slice(2);
if (!binary || !fs.existsSync(binary) || !bare || !fs.existsSync(bare)) {
  console.error("usage: desktop_idle_cpu.mjs APP BARE [SECONDS]");
  process.exit(2);
}
const SECONDS = Number(secondsArg || 60);
const SETTLE_S = Number(process.env.VORLO_BENCH_SETTLE || 5);
const THREADS = process.env.VORLO_BENCH_THREADS === "1";
const HZ = 100;
// Signed in on Home: the goals for the small account with a pending deposit and the large one.
const GOALS = { "small, pending deposit": 0.5, "large, pending deposit": 1.0, "large, no pending deposit": 1.0 };
const PENDING_DEPOSIT = ["submitted", "processing", "fee_processing", "aml_processing", "aml_suspicious", "confirming"];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const say = (text) => console.log(`desktop_idle_cpu: ${text}`);

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childProcesses(all[i]).map((p) => p.pid));
  return all;
}

const comm = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
};

// utime + stime of each process of the tree (its threads that ended included), by pid, and of
// each live thread, by "pid/tid".
function ticks(root) {
  const processes = new Map();
  const threads = new Map();
  const cpu = (stat) => {
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(f[11]) + Number(f[12]);
  };
  for (const pid of tree(root)) {
    const pname = comm(pid);
    try {
      processes.set(pid, { name: pname, n: cpu(fs.readFileSync(`/proc/${pid}/stat`, "utf8")) });
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        threads.set(`${pid}/${tid}`, { name: `${pname}:${name}`, n: cpu(stat) });
      }
    } catch {
      // Ended meanwhile.
    }
  }
  return { processes, threads };
}

// Settles, then measures the tree of `root` for SECONDS: the whole and each process (and thread).
// `started` runs once the settle is over, as the measurement starts.
async function measure(root, started = async () => {}) {
  await sleep(SETTLE_S * 1000);
  await started();
  const a = ticks(root);
  const t0 = performance.now();
  await sleep(SECONDS * 1000);
  const b = ticks(root);
  const secs = (performance.now() - t0) / 1000;
  const pct = (n) => (100 * n) / HZ / secs;
  // A process that started meanwhile counts from zero; one that ended is missed. Threads are only
  // listed: short-lived ones (the engine's collector and compiler helpers) end between the reads.
  let total = 0;
  const processes = [];
  for (const [pid, p] of b.processes) {
    const d = p.n - (a.processes.get(pid)?.n ?? 0);
    total += d;
    processes.push([p.name, d]);
  }
  const threads = [];
  for (const [id, t] of b.threads) {
    const d = t.n - (a.threads.get(id)?.n ?? 0);
    if (pct(d) >= 0.1) threads.push(`${t.name} ${pct(d).toFixed(2)}`);
  }
  return {
    total: pct(total),
    processes: processes.sort((x, y) => y[1] - x[1]).map(([name, d]) => `${name} ${pct(d).toFixed(2)}`),
    threads,
  };
}

const results = [];
function report(name, m, extra = "") {
  const goal = GOALS[name];
  const verdict = goal === undefined ? "" : `  (goal at most ${goal.toFixed(1)} %: ${m.total <= goal ? "met" : "NOT met"})`;
  say(`${name.padEnd(28)} ${m.total.toFixed(2).padStart(5)} %${extra}${verdict}`);
  say(`${"".padEnd(28)}   ${m.processes.join(", ")}`);
  if (THREADS) for (const t of m.threads) say(`${"".padEnd(28)}     thread ${t}`);
  results.push({ name, total: m.total, goal });
}

async function bareWindow(display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "vorlo-bench-bare-"));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, XDG_DATA_HOME: home, DISPLAY: display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(bare, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  try {
    await new Promise((resolve, reject) => {
      child.stdout.on("data", (d) => String(d).includes("loaded") && resolve());
      child.on("exit", (code) => reject(new Error(`bare_webview ended (${code})`)));
    });
    report("bare window", await measure(child.pid));
  } finally {
    child.kill("SIGTERM");
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// One run of the application: signed out, or signed in on Home with an account of `size`.
async function appCase(display, name, { size = null, pending = true } = {}) {
  const t = new Context(`bench-idle-${name}`, { display });
  try {
    await t.setUp();
    const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
    const user = DEMO_USERS.twoFactor;
    if (size && size !== "small") await control.post("/size", { size });
    if (size && !pending) {
      // Every deposit still on its way is credited before the application starts.
      const { transactions } = await control.get("/transactions", { email: user.email });
      for (const tx of transactions) {
        if (tx.type === "deposit" && PENDING_DEPOSIT.includes(String(tx.state))) await control.post(`/transactions/${tx.id}/state`, { email: user.email, state: "collected" });
      }
    }
    const app = await t.launch({ binary });
    await app.session.setTimeouts({ script: 120000, implicit: 0 });
    if (!size) await waitFor("the sign-in page", () => app.session.find(`[data-e2e="auth-layout"], [data-e2e="bare-layout"]`), { timeoutMs: 30000 });
    if (size) {
      await signIn(app, user, { control, wait: "state" });
      // The page may take the session a moment after the core: a route taken before that lands
      // on the sign-in page, so it is taken once more when Home does not show.
      const home = () => app.session.find('[data-e2e="home-screen"]');
      await go(app, "/home");
      if (!(await waitFor("home", home, { timeoutMs: 30000 }).catch(() => false))) {
        await go(app, "/home");
        await waitFor("home", home, { timeoutMs: 60000 });
      }
      await waitFor("its activity", () => app.session.find('[data-e2e="recent-activity"]'), { timeoutMs: 60000 });
    }
    const [appPid] = t.appPids();
    const feed = async () => (await control.requests({ path: "/account/transactions", limit: 100000 })).length;
    let before = 0;
    const m = await measure(appPid, async () => {
      before = await feed();
    });
    const loads = (await feed()) - before;
    report(name, m, size ? `  (${loads} feed loads)` : "");
  } finally {
    await t.tearDown(false).catch(() => {});
  }
}

const CASES = [
  ["bare window", (d) => bareWindow(d)],
  ["signed out", (d) => appCase(d, "signed out")],
  ["small, pending deposit", (d) => appCase(d, "small, pending deposit", { size: "small", pending: true })],
  ["small, no pending deposit", (d) => appCase(d, "small, no pending deposit", { size: "small", pending: false })],
  ["large, pending deposit", (d) => appCase(d, "large, pending deposit", { size: "large", pending: true })],
  ["large, no pending deposit", (d) => appCase(d, "large, no pending deposit", { size: "large", pending: false })],
];

async function main() {
  const only = (process.env.VORLO_BENCH_CASES || "").split(";").map((s) => s.trim()).filter(Boolean);
  const xvfb = await startXvfb();
  try {
    say(`nproc ${os.cpus().length}; load average ${os.loadavg().map((v) => v.toFixed(2)).join(" ")}; each case ${SETTLE_S} s settle, then ${SECONDS} s measured; % of one core, whole process tree`);
    for (const [name, run] of CASES) if (only.length === 0 || only.includes(name)) await run(xvfb.display);
    say(`load average ${os.loadavg().map((v) => v.toFixed(2)).join(" ")}`);
    const bareFigure = results.find((r) => r.name === "bare window")?.total;
    if (bareFigure > 0) say(`relative to the bare window: ${results.filter((r) => r.name !== "bare window").map((r) => `${r.name} ${(r.total / bareFigure).toFixed(2)}x`).join(", ")}`);
  } finally {
    await xvfb.stop();
  }
  return results.every((r) => r.goal === undefined || r.total <= r.goal);
}

main().then(
  (met) => process.exit(met ? 0 : 1),
  (e) => {
    console.error(`desktop_idle_cpu: ${e.stack || e}`);
    process.exit(2);
  },
);
