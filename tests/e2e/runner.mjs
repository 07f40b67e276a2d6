// Runs the end-to-end scenarios of tests/e2e/scenarios/*.mjs one after another against the
// built application and closes with "e2e: N passed, N failed[, N skipped]".
//   node runner.mjs [name-substring ...]

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { Context, repoRoot, Skip, startXvfb } from "./lib/harness.mjs";
import { addInto, describe, takeTimings, timed, timing } from "./lib/timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// The time-out of a scenario only catches a hang, with room for a loaded two-core machine (and for
// a screenshot run, which shoots every screen in four languages and two themes).
const scenarioTimeoutMs = Number(process.env.VORLO_E2E_SCENARIO_TIMEOUT_MS || 300000);
// A scenario that fails is run again this many times (once under CI); a pass on a later run is
// reported with the first run's failure, so a flaky journey stays visible.
const retries = Number(process.env.VORLO_E2E_RETRIES ?? (process.env.CI === "true" ? 1 : 0));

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
  const xvfb = await startXvfb();
  let current = null;
  const interrupt = async (signal) => {
    console.error(`e2e: ${signal}, tearing down`);
    if (current) await current.tearDown(false).catch(() => {});
    await xvfb.stop();
    process.exit(130);
  };
  process.on("SIGINT", interrupt);
  process.on("SIGTERM", interrupt);

  try {
    for (const scenario of scenarios) {
      const earlier = [];
      for (let attempt = 0; ; attempt++) {
        const t = new Context(scenario.name, { display: xvfb.display });
        current = t;
        const started = Date.now();
        let outcome = "passed";
        let detail = "";
        try {
          takeTimings();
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
        await timed("teardown", () => t.tearDown(outcome === "failed")).catch((e) => console.error(`  teardown: ${e.message}`));
        current = null;
        const ms = Date.now() - started;
        if (timing) {
          const { kinds, waits } = takeTimings();
          const counted = [...kinds.values()].reduce((sum, k) => sum + k.ms, 0);
          kinds.set("other", { ms: Math.max(0, ms - counted), count: 1 });
          addInto(runKinds, kinds);
          addInto(runWaits, waits);
          perScenario.push([scenario.name, ms]);
          console.log(`  time ${(ms / 1000).toFixed(1)} s: ${describe(kinds)}`);
        }
        if (outcome === "failed" && attempt < retries) {
          earlier.push({ detail, evidence: path.relative(repoRoot, t.artifacts) });
          console.log(`RETRY ${scenario.name} (${ms} ms): ${detail.split("\n")[0]}`);
          continue;
        }
        counts[outcome]++;
        if (outcome === "passed") {
          const flaky = earlier.length ? ` FLAKY: passed on run ${attempt + 1}, first failure: ${earlier[0].detail.split("\n")[0]}` : "";
          console.log(`PASS ${scenario.name} (${ms} ms)${flaky}`);
        }
        if (outcome === "skipped") console.log(`SKIP ${scenario.name}: ${detail}`);
        if (outcome === "failed") {
          for (const e of earlier) console.log(`FAIL (earlier run) ${scenario.name}\n${e.detail.replace(/^/gm, "    ")}`);
          console.log(`FAIL ${scenario.name} (${ms} ms)\n${detail.replace(/^/gm, "    ")}`);
          console.log(`    evidence: ${path.relative(repoRoot, t.artifacts)}/`);
        }
        break;
      }
    }
  } finally {
    await xvfb.stop();
  }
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
