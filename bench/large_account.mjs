// Drives a release build through WebKitWebDriver against the demo backend filled to an account
// size and prints what a user with that account waits for: sign-in reload to the home balances,
// the first history rows, each "Load more", the web process's RSS, idle CPU of the process tree
// on home, the address book's opening and search per key, and the command palette per key.
//   node bench/large_account.mjs SIZE APP [LABEL]
// bench/large_account.sh runs it (a private Xvfb, D-Bus session and keyring come from the e2e
// harness, one per run). Times are taken inside the page (performance.now() up to the frame that
// shows the result), so WebDriver's own round trips do not count.

import fs from "node:fs";

import { Context, startXvfb } from "../tests/e2e/lib/harness.mjs";
import { DEMO_USERS } from "../tests/e2e/lib/demo.mjs";
import { waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { go, signIn } from "../tests/e2e/lib/ui.mjs";
import { childProcesses } from "../tests/e2e/lib/process.mjs";

const [size = "large", binary, name = size] = process.argv.slice(2);
// "off": the web process without its sandbox (WebKit's own switch), for the sandbox's cost.
const SANDBOX_OFF = process.env.VORLO_BENCH_SANDBOX === "off";
const label = SANDBOX_OFF ? `${name} (sandbox off)` : name;
if (!binary || !fs.existsSync(binary)) {
  console.error("usage: large_account.mjs SIZE APP [LABEL]");
  process.exit(2);
}
const LOADS = Number(process.env.VORLO_BENCH_LOADS || 50);
const RELOADS = Number(process.env.VORLO_BENCH_RELOADS || 3);
const IDLE_S = Number(process.env.VORLO_BENCH_IDLE_S || 30);
const SETTLE_MS = Number(process.env.VORLO_BENCH_SETTLE_MS || 5000);
const WINDOW = { width: 1360, height: 860 };
const HZ = 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const out = (name, value) => console.log(`${label}: ${name.padEnd(34)} ${value}`);
const ms = (v) => `${Math.round(v)} ms`;
const median = (list) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page: resolves with performance.now() at the first frame after `ready` (a function
// body) holds. The scripts are composed here: the page's policy allows no eval.
const waitFrame = (ready) => `
  const ready = () => { ${ready} };
  const done = arguments[arguments.length - 1];
  const deadline = performance.now() + 55000;
  const tick = () => {
    let ok = false;
    try { ok = ready(); } catch {}
    if (ok) return requestAnimationFrame(() => setTimeout(() => done(performance.now())));
    if (performance.now() > deadline) return done(-1);
    requestAnimationFrame(tick);
  };
  tick();`;

// In the page: runs `act`, then times until `ready` holds at a painted frame.
const timed = (act, ready) => `
  const ready = () => { ${ready} };
  const done = arguments[arguments.length - 1];
  const t0 = performance.now();
  const deadline = t0 + 55000;
  ${act};
  const tick = () => {
    let ok = false;
    try { ok = ready(); } catch {}
    if (ok) return requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0)));
    if (performance.now() > deadline) return done(-1);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

// In the page: types `text` into the input one key at a time; answers each key's time to the
// next painted frame.
const navigate = (to) => `history.pushState({}, "", ${JSON.stringify(to)}); dispatchEvent(new PopStateEvent("popstate", { state: {} }))`;

const TYPE_KEYS = `
  const [css, text, done] = arguments;
  const input = document.querySelector(css);
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const times = [];
  let i = 0;
  const next = () => {
    if (i >= text.length) return done(times);
    const t0 = performance.now();
    setter.call(input, input.value + text[i++]);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    // Phases for the trace: the event's own script, the frame's callbacks, then style, layout
    // and paint up to the next task.
    const sync = performance.now();
    const base = window.__benchTrace?.t0 ?? t0;
    requestAnimationFrame(() => {
      const raf = performance.now();
      setTimeout(() => {
        const end = performance.now();
        times.push(end - t0);
        (window.__benchKeys ??= []).push([t0 - base, sync - t0, raf - t0, end - t0].map(Math.round));
        setTimeout(next, 30);
      });
    });
  };
  input.focus();
  next();`;

// With VORLO_BENCH_TRACE=1: what a step spent its time on, read in the page. The shell's calls
// (sent to answered, and the answer's parse), frames longer than 30 ms, formatters and collators
// made, scripts fetched and nodes added, each relative to the step's start.
const TRACE = process.env.VORLO_BENCH_TRACE === "1";
const TRACE_START = `
  const tr = (window.__benchTrace ??= { installed: false });
  tr.t0 = performance.now();
  tr.events = [];
  tr.nodes = 0;
  const at = () => Math.round(performance.now() - tr.t0);
  if (!tr.installed) {
    tr.installed = true;
    const channel = window.webkit.messageHandlers.vorloIpc;
    const proto = Object.getPrototypeOf(channel);
    const post = proto.postMessage;
    proto.postMessage = function (message) {
      const started = at();
      let name = "";
      try { const m = JSON.parse(message); name = m.cmd + " " + (m.args?.path ?? m.args?.url ?? ""); } catch {}
      return post.call(this, message).then((reply) => { tr.events.push(["ipc " + name, started, at(), String(reply).length]); return reply; });
    };
    const parse = JSON.parse;
    JSON.parse = function (text, reviver) {
      const s = performance.now();
      const v = parse.call(this, text, reviver);
      const d = performance.now() - s;
      if (d > 2) tr.events.push(["parse", Math.round(s - tr.t0), at(), String(text).length]);
      return v;
    };
    for (const name of ["DateTimeFormat", "NumberFormat", "Collator", "PluralRules", "RelativeTimeFormat"]) {
      const Orig = Intl[name];
      const Wrapped = function (...args) {
        const s = performance.now();
        const v = new Orig(...args);
        tr.events.push(["new Intl." + name + " " + JSON.stringify(args[0] ?? ""), Math.round(s - tr.t0), at()]);
        return v;
      };
      Wrapped.prototype = Orig.prototype;
      Wrapped.supportedLocalesOf = Orig.supportedLocalesOf;
      Intl[name] = Wrapped;
    }
    new MutationObserver((list) => { for (const m of list) tr.nodes += m.addedNodes.length; }).observe(document, { subtree: true, childList: true });
    new PerformanceObserver((list) => { for (const e of list.getEntries()) tr.events.push(["fetch " + e.name.split("/").pop(), Math.round(e.startTime - tr.t0), Math.round(e.responseEnd - tr.t0)]); }).observe({ type: "resource" });
  }
  // Frames are watched only until the step's trace is read, so that idle figures stay idle.
  if (!tr.watching) {
    tr.watching = true;
    let last = performance.now();
    const frame = (now) => {
      if (!tr.watching) return;
      if (now - last > 30) tr.events.push(["long frame", Math.round(last - tr.t0), Math.round(now - tr.t0)]);
      last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }`;
const TRACE_READ = `const tr = window.__benchTrace; if (tr) tr.watching = false; return tr ? { nodes: tr.nodes, events: tr.events } : null;`;

async function traceStart(app) {
  if (TRACE) await app.session.execute(TRACE_START);
}

async function traceOut(app, name) {
  if (!TRACE) return;
  const tr = await app.session.execute(TRACE_READ);
  if (!tr) return;
  out(`trace ${name}`, `${tr.nodes} nodes added`);
  for (const e of tr.events) out("", `  ${e[0]}: ${e[1]}-${e[2]} ms${e[3] !== undefined ? ` (${e[3]} chars)` : ""}`);
}

async function traceKeys(app, name) {
  if (!TRACE) return;
  await traceOut(app, name);
  const keys = await app.session.execute("return window.__benchKeys ?? [];");
  for (const [start, sync, raf, end] of keys) out("", `  key at ${start}: script ${sync}, frame callbacks at ${raf}, painted ${end} ms`);
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childProcesses(all[i]).map((p) => p.pid));
  return all;
}

const comm = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

// utime + stime of every thread of these processes, by thread id.
function ticks(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        out.set(`${pid}/${tid}`, Number(f[11]) + Number(f[12]));
      }
    } catch {}
  }
  return out;
}

function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Math.round(Number(m[1]) / 1024) : NaN;
  } catch {
    return NaN;
  }
}

async function idleCpu(pid) {
  await sleep(SETTLE_MS);
  const pids = tree(pid);
  const t0 = performance.now();
  const a = ticks(pids);
  await sleep(IDLE_S * 1000);
  const b = ticks(tree(pid));
  // A thread that started meanwhile counts from zero; one that ended is missed.
  let used = 0;
  for (const [id, n] of b) used += n - (a.get(id) ?? 0);
  return (100 * used) / HZ / ((performance.now() - t0) / 1000);
}

async function main() {
  const xvfb = await startXvfb();
  const t = new Context(`bench-${label}`, { display: xvfb.display });
  try {
    await t.setUp();
    const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
    const filled = await control.post("/size", { size });
    out("account", `${filled.transactions} transactions, ${filled.conversions} conversions, ${filled.beneficiaries} address-book entries, ${filled.currencies} currencies`);
    // Sandboxed unless asked otherwise, whatever the calling shell has set.
    const app = await t.launch({ binary, env: { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: SANDBOX_OFF ? "1" : undefined } });
    await app.session.setTimeouts({ script: 120000, implicit: 0 });
    await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...WINDOW });
    await signIn(app, DEMO_USERS.twoFactor, { control, wait: "state" });
    await go(app, "/home");
    await waitFor("home", () => app.session.find('[data-e2e="home-screen"]'), { timeoutMs: 60000 });
    const [appPid] = t.appPids();
    const web = () => tree(appPid).find((p) => comm(p).startsWith("WebKitWebProces"));

    // Sign-in reload: the signed-in page loaded again, up to the home screen's balances. Timed in
    // the new page from its time origin, and from the reload's call (what the old page was still
    // doing, its unload and whatever the engine starts for the new one included), both on the
    // system clock.
    const balances = `return /\\d/.test(document.querySelector('[data-e2e="balance-total"]')?.textContent ?? "") && !!document.querySelector('[data-e2e="asset-amount"]');`;
    const reloads = [];
    const fromCall = [];
    for (let i = 0; i < RELOADS; i++) {
      const called = Date.now();
      await app.session.execute("window.__benchOld = true; location.reload();");
      await waitFor(
        "the reloaded page",
        () => app.session.execute("return !window.__benchOld && document.readyState === 'complete' && typeof window.__VORLO_IPC__ === 'object';").catch(() => false),
        { timeoutMs: 60000, intervalMs: 20 },
      );
      const shown = await app.session.executeAsync(waitFrame(balances));
      reloads.push(shown);
      fromCall.push((await app.session.execute("return performance.timeOrigin;")) + shown - called);
      await sleep(1000);
    }
    out("sign-in reload -> home balances", `median ${ms(median(reloads))} (${reloads.map(Math.round).join(" ")})`);
    out("  from the reload's call", `median ${ms(median(fromCall))} (${fromCall.map(Math.round).join(" ")})`);
    await sleep(SETTLE_MS);
    out("web process RSS on home", `${rssMb(web())} MB`);
    out("idle CPU of the tree on home", `${(await idleCpu(appPid)).toFixed(2)} % over ${IDLE_S} s`);

    // History: the first rows, then "Load more" as often as asked.
    const rows = `document.querySelectorAll('[data-e2e="history-row"]').length`;
    const first = await app.session.executeAsync(timed(navigate("/history"), `return ${rows} > 0;`));
    await sleep(1500);
    out("history -> first rows", `${ms(first)} (${await app.session.execute(`return ${rows};`)} rows drawn)`);
    out("web process RSS on history", `${rssMb(web())} MB`);
    const loads = [];
    const button = `document.querySelector('[data-e2e="history-more"]')`;
    for (let i = 0; i < LOADS; i++) {
      if (i < 3) await traceStart(app);
      const there = await waitFor("the Load more button", () => app.session.execute(`const b = ${button}; return !!b && !b.disabled;`), { timeoutMs: 60000 }).catch(() => false);
      if (!there) break;
      // Clicked, then until the button is back (or gone: the last page) at a painted frame. Its
      // busy state is seen by a mutation observer: it may never reach a painted frame.
      const took = await app.session.executeAsync(
        timed(
          `window.__benchSeen = false;
           window.__benchObserver?.disconnect();
           window.__benchObserver = new MutationObserver(() => { const b = ${button}; if (!b || b.disabled) window.__benchSeen = true; });
           window.__benchObserver.observe(document.querySelector('[data-e2e="history-screen"]'), { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
           ${button}.click();
           if (${button}?.disabled) window.__benchSeen = true`,
          `const b = ${button}; return window.__benchSeen && (!b || !b.disabled);`,
        ),
      );
      if (took < 0) throw new Error(`load ${i + 1} did not finish`);
      loads.push(took);
      if (i < 3) await traceOut(app, `load ${i + 1} (${Math.round(took)} ms)`);
    }
    if (loads.length > 0) {
      out("each Load more: first five", loads.slice(0, 5).map(ms).join(", "));
      out("each Load more: median", ms(median(loads)));
      out(`each Load more: the last (${loads.length})`, ms(loads.at(-1)));
    }
    await sleep(SETTLE_MS);
    out(`web process RSS after ${loads.length} loads`, `${rssMb(web())} MB (${await app.session.execute(`return ${rows};`)} rows drawn)`);

    await go(app, "/home");
    await waitFor("home", () => app.session.find('[data-e2e="home-screen"]'), { timeoutMs: 60000 });
    out("idle CPU on home after history", `${(await idleCpu(appPid)).toFixed(2)} % over ${IDLE_S} s`);

    // Address book: open, then a search typed key by key.
    const book = await app.session.executeAsync(timed(navigate("/address-book"), `return !!document.querySelector('[data-e2e^="ab-row-"]');`));
    out("address book open", ms(book));
    await sleep(1000);
    await traceStart(app);
    await app.session.execute("window.__benchKeys = [];");
    const bookKeys = await app.session.executeAsync(TYPE_KEYS, '[data-e2e="ab-search"]', "recipient 1");
    await traceKeys(app, "address book keys");
    out("address book search per key", `median ${ms(median(bookKeys))} (max ${ms(Math.max(...bookKeys))}; ${bookKeys.map(Math.round).join(" ")})`);

    // The command palette, typed key by key.
    await go(app, "/home");
    await waitFor("home", () => app.session.find('[data-e2e="home-screen"]'), { timeoutMs: 60000 });
    await sleep(1000);
    await traceStart(app);
    await app.session.execute(`document.querySelector('[data-e2e="search"]').click();`);
    await waitFor("the palette", () => app.session.find('[data-e2e="palette-input"]'));
    await sleep(500);
    await app.session.execute("window.__benchKeys = [];");
    const paletteKeys = await app.session.executeAsync(TYPE_KEYS, '[data-e2e="palette-input"]', "send 100 usdt");
    await traceKeys(app, "palette keys");
    out("command palette per key", `max ${ms(Math.max(...paletteKeys))} (median ${ms(median(paletteKeys))}; ${paletteKeys.map(Math.round).join(" ")})`);
  } finally {
    await t.tearDown(false).catch(() => {});
    await xvfb.stop();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`large_account: ${e.stack || e}`);
    process.exit(1);
  },
);
