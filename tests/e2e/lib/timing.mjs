// Where a scenario's time goes, with VORLO_E2E_TIMING=1: each step kind (launch, sign-in,
// language reload, layout check, axe, screenshot, wait...) gets the time spent in it, less the
// time of the steps nested in it, so the kinds add up to the scenario's time. The runner prints
// one line per scenario and the run's totals.

export const timing = process.env.VORLO_E2E_TIMING === "1";

let totals = new Map();
let waits = new Map();
const stack = [];

// Runs `fn` as a step of this kind; without VORLO_E2E_TIMING=1 it only runs it.
export async function timed(kind, fn, label) {
  if (!timing) return fn();
  const frame = { started: performance.now(), nested: 0 };
  stack.push(frame);
  try {
    return await fn();
  } finally {
    stack.splice(stack.lastIndexOf(frame), 1);
    const ms = performance.now() - frame.started;
    const own = ms - frame.nested;
    const entry = totals.get(kind) ?? { ms: 0, count: 0 };
    entry.ms += own;
    entry.count++;
    totals.set(kind, entry);
    if (label !== undefined) {
      const w = waits.get(label) ?? { ms: 0, count: 0 };
      w.ms += own;
      w.count++;
      waits.set(label, w);
    }
    if (stack.length) stack.at(-1).nested += ms;
  }
}

// A step of this kind when the scenario takes it itself; within another step (the polls of a
// launch's wait for the page, a wait's probes) it is part of that one.
export function timedOwn(kind, fn, label) {
  if (!timing || stack.length) return fn();
  return timed(kind, fn, label);
}

// The steps recorded since the last call, and a fresh record from now on.
export function takeTimings() {
  const taken = { kinds: totals, waits };
  totals = new Map();
  waits = new Map();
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
