// Where a scenario's time goes, with VORLO_E2E_TIMING=1: each step kind (launch, sign-in,
// language reload, layout check, axe, screenshot, wait...) gets the time spent in it, less the
// time of the steps nested in it, so the kinds add up to the scenario's time. The runner prints
// one line per scenario and the run's totals. Scenarios that run side by side each keep their
// own record: the one of the async context the runner started the scenario in.

import { AsyncLocalStorage } from "node:async_hooks";

export const timing = process.env.VORLO_E2E_TIMING === "1";

const fresh = () => ({ totals: new Map(), waits: new Map(), stack: [] });
const scenarioRecord = new AsyncLocalStorage();
const outside = fresh();
const record = () => scenarioRecord.getStore() ?? outside;

// Runs `fn` with a record of its own: the steps it takes are counted there.
export function withTimings(fn) {
  return scenarioRecord.run(fresh(), fn);
}

// Runs `fn` as a step of this kind; without VORLO_E2E_TIMING=1 it only runs it.
export async function timed(kind, fn, label) {
  if (!timing) return fn();
  const r = record();
  const { stack } = r;
  const frame = { started: performance.now(), nested: 0 };
  stack.push(frame);
  try {
    return await fn();
  } finally {
    stack.splice(stack.lastIndexOf(frame), 1);
    const ms = performance.now() - frame.started;
    const own = ms - frame.nested;
    const entry = r.totals.get(kind) ?? { ms: 0, count: 0 };
    entry.ms += own;
    entry.count++;
    r.totals.set(kind, entry);
    if (label !== undefined) {
      const w = r.waits.get(label) ?? { ms: 0, count: 0 };
      w.ms += own;
      w.count++;
      r.waits.set(label, w);
    }
    if (stack.length) stack.at(-1).nested += ms;
  }
}

// A step of this kind when the scenario takes it itself; within another step (the polls of a
// launch's wait for the page, a wait's probes) it is part of that one.
export function timedOwn(kind, fn, label) {
  if (!timing || record().stack.length) return fn();
  return timed(kind, fn, label);
}

// The steps recorded since the last call, and a fresh record from now on.
export function takeTimings() {
  const r = record();
  const taken = { kinds: r.totals, waits: r.waits };
  r.totals = new Map();
  r.waits = new Map();
  return taken;
}

const seconds = (ms) => (ms / 1000).toFixed(1);

// "kind 12.3 s ×4, ..." by time, longest first.
export function describe(kinds, limit = Infinity) {
  return [...kinds.entries()]
    .sort((a, b) => b[1].ms - a[1].ms)
    .slice(0, limit)
    .map(([kind, { ms, count }]) => `${kind} ${seconds(ms)} s ×${count}`)
    .join(", ");
}

// Adds one record's kinds into another.
export function addInto(sum, kinds) {
  for (const [kind, { ms, count }] of kinds) {
    const entry = sum.get(kind) ?? { ms: 0, count: 0 };
    entry.ms += ms;
    entry.count += count;
    sum.set(kind, entry);
  }
  return sum;
}
