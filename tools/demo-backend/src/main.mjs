#!/usr/bin/env node
// Runs the demo backend on 127.0.0.1.
//   node src/main.mjs [PORT]   (0 or none: any free port)
// VORLO_DEMO_SIZE (small, medium or large) fills the two-factor demo user to that account size;
// VORLO_DEMO_CLOCK (ms) sets the backend's clock off the real one (-3600000: an hour behind).
// Prints "listening on http://127.0.0.1:PORT" once it accepts connections; request lines go to
// standard error.

import { startDemoServer } from "./server.mjs";
import { ACCOUNT_SIZES } from "./size.mjs";

const arg = process.argv[2] ?? "0";
if (!/^\d+$/.test(arg) || Number(arg) > 65535) {
  console.error(`usage: main.mjs [PORT]  (got ${arg})`);
  process.exit(2);
}
const size = process.env.VORLO_DEMO_SIZE || "small";
if (!Object.hasOwn(ACCOUNT_SIZES, size)) {
  console.error(`VORLO_DEMO_SIZE must be one of ${Object.keys(ACCOUNT_SIZES).join(", ")} (got ${size})`);
  process.exit(2);
}
const clockText = process.env.VORLO_DEMO_CLOCK || "0";
if (!/^-?\d+$/.test(clockText)) {
  console.error(`VORLO_DEMO_CLOCK must be an offset in ms, e.g. -3600000 (got ${clockText})`);
  process.exit(2);
}
const quiet = process.env.VORLO_DEMO_QUIET === "1";
const log = (line) => {
  if (!quiet) process.stderr.write(`${new Date().toISOString()} ${line}\n`);
};

const server = await startDemoServer({ port: Number(arg), log, size, clockOffsetMs: Number(clockText) }).catch((e) => {
  console.error(`demo backend: cannot listen on 127.0.0.1:${arg}: ${e.message}`);
  process.exit(1);
});
console.log(`listening on ${server.url}`);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    server.close().finally(() => process.exit(0));
  });
}
