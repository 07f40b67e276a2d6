// Runs the end-to-end scenarios of tests/e2e/scenarios/*.mjs against the built application and
// closes with "e2e: N passed, N failed[, N skipped]".
//   node runner.mjs [name-substring ...]
// A scenario spends much of its time waiting on the application, so VORLO_E2E_WORKERS (default:
// two, or one on a single core) scenarios run side by side, each worker under an Xvfb of its own;
// every scenario has its own home, bus, keyring, backend and application anyway.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { Context, repoRoot, Skip, startXvfb } from "./lib/harness.mjs";
import { addInto, describe, takeTimings, timed, timing, withTimings } from "./lib/timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// The time-out of a scenario only catches a hang, with room for a loaded two-core machine (and for
// a screenshot run, which shoots every screen in four languages and two themes).
const scenarioTimeoutMs = Number(process.env.VORLO_E2E_SCENARIO_TIMEOUT_MS || 300000);
// A scenario that fails is run again this many times (once under CI); a pass on a later run is
// reported with the first run's failure, so a flaky journey stays visible.
const retries = Number(process.env.VORLO_E2E_RETRIES ?? (process.env.CI === "true" ? 1 : 0));
const workers = Math.max(1, Number(process.env.VORLO_E2E_WORKERS || Math.min(2, os.availableParallelism())));

async function loadScenarios(filters) {
  const dir = path.join(here, "scenarios");
  const all = [];
  for (const file of fs.readdirSync(dir).filter((f) => f.endsWith(".mjs")).sort()) {
    const mod = await import(pathToFileURL(path.join(dir, file)));
    for (const s of mod.default) all.push({ ...s, name: `${file.replace(/\.mjs$/, "")}: ${s.name}` });
  }
  return filters.length ? all.filter((s) => filters.some((f) => s.name.includes(f))) : all;
}

function withTimeout(promise, ms) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`scenario timed out after ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function main() {
  const scenarios = await loadScenarios(process.argv.slice(2));
  const counts = { passed: 0, failed: 0, skipped: 0 };
  // With VORLO_E2E_TIMING=1: the step kinds of the whole run, and each scenario's time.
  const runKinds = new Map();
  const runWaits = new Map();
  const perScenario = [];
  const displays = [];
  const running = new Set();
  const interrupt = async (signal) => {
    console.error(`e2e: ${signal}, tearing down`);
    await Promise.all([...running].map((t) => t.tearDown(false).catch(() => {})));
    await Promise.all(displays.map((x) => x.stop()));
    process.exit(130);
  };
  process.on("SIGINT", interrupt);
  process.on("SIGTERM", interrupt);

  // One scenario, run again on failure as often as `retries` says; its lines are printed together
  // when it ends.
  const runOne = async (scenario, display) => {
    const earlier = [];
    for (let attempt = 0; ; attempt++) {
      const lines = [];
      const t = new Context(scenario.name, { display });
      running.add(t);
      const started = Date.now();
      let outcome = "passed";
      let detail = "";
      const kinds = await withTimings(async () => {
        try {
          await timed("setup", () => t.setUp());
          await withTimeout(scenario.run(t), scenarioTimeoutMs);
        } catch (e) {
          if (e instanceof Skip) {
            outcome = "skipped";
            detail = e.message;
          } else {
            outcome = "failed";
            detail = e.stack || String(e);
          }
        }
        await timed("teardown", () => t.tearDown(outcome === "failed")).catch((e) => lines.push(`  teardown: ${e.message}`));
        return takeTimings();
      });
      running.delete(t);
      const ms = Date.now() - started;
      if (timing) {
        const counted = [...kinds.kinds.values()].reduce((sum, k) => sum + k.ms, 0);
        kinds.kinds.set("other", { ms: Math.max(0, ms - counted), count: 1 });
        addInto(runKinds, kinds.kinds);
        addInto(runWaits, kinds.waits);
        perScenario.push([scenario.name, ms]);
        const waits = kinds.waits.size ? `; longest waits: ${describe(kinds.waits, 3)}` : "";
        lines.push(`  time ${(ms / 1000).toFixed(1)} s: ${describe(kinds.kinds)}${waits}`);
      }
      if (outcome === "failed" && attempt < retries) {
        earlier.push({ detail, evidence: path.relative(repoRoot, t.artifacts) });
        lines.push(`RETRY ${scenario.name} (${ms} ms): ${detail.split("\n")[0]}`);
        console.log(lines.join("\n"));
        continue;
      }
      counts[outcome]++;
      if (outcome === "passed") {
        const flaky = earlier.length ? ` FLAKY: passed on run ${attempt + 1}, first failure: ${earlier[0].detail.split("\n")[0]}` : "";
        lines.push(`PASS ${scenario.name} (${ms} ms)${flaky}`);
      }
      if (outcome === "skipped") lines.push(`SKIP ${scenario.name}: ${detail}`);
      if (outcome === "failed") {
        for (const e of earlier) lines.push(`FAIL (earlier run) ${scenario.name}\n${e.detail.replace(/^/gm, "    ")}`);
        lines.push(`FAIL ${scenario.name} (${ms} ms)\n${detail.replace(/^/gm, "    ")}`);
        lines.push(`    evidence: ${path.relative(repoRoot, t.artifacts)}/`);
      }
      console.log(lines.join("\n"));
      return;
    }
  };

  // Scenarios marked `long` (a real-time wait of a minute, or many screens) start first, so that
  // no worker is left running one of them alone at the end.
  const queue = scenarios.filter((s) => s.long).concat(scenarios.filter((s) => !s.long));
  const worker = async () => {
    const xvfb = await startXvfb();
    displays.push(xvfb);
    try {
      for (let scenario = queue.shift(); scenario; scenario = queue.shift()) await runOne(scenario, xvfb.display);
    } finally {
      await xvfb.stop();
    }
  };
  await Promise.all(Array.from({ length: Math.min(workers, scenarios.length) || 1 }, worker));
  if (timing) {
    const total = perScenario.reduce((sum, [, ms]) => sum + ms, 0);
    console.log(`e2e time: ${(total / 1000).toFixed(1)} s in ${perScenario.length} runs`);
    const files = new Map();
    for (const [name, ms] of perScenario) {
      const file = name.split(":")[0];
      files.set(file, { ms: (files.get(file)?.ms ?? 0) + ms, count: (files.get(file)?.count ?? 0) + 1 });
    }
    console.log(`  by file: ${describe(files)}`);
    console.log(`  by step: ${describe(runKinds)}`);
    console.log(`  longest waits: ${describe(runWaits, 12)}`);
  }
  const skipped = counts.skipped ? `, ${counts.skipped} skipped` : "";
  console.log(`e2e: ${counts.passed} passed, ${counts.failed} failed${skipped}`);
  process.exit(counts.failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`e2e: ${e.stack || e}`);
  process.exit(1);
});
