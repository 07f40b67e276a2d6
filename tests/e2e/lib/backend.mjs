// The backend a scenario's application talks to: the project's fake backend
// (build/<preset>/tests/fake-backend) as a process of its own on 127.0.0.1, never the network.
//
// Routes are the fake backend's script rows: {method, path (a pattern over the whole path),
// status, headers, json | body, gzip, delayMs, mode}; the row added last wins, and a request that
// no row takes answers 404. `requests()` lists what it received so far: {method, path, cookie}.

import fs from "node:fs";

import { startListening, stopProcess } from "./process.mjs";

export async function startBackend(executable, routes, { scriptFile, logFile }) {
  fs.writeFileSync(scriptFile, JSON.stringify({ routes }, null, 2));
  const { child, url } = await startListening(executable, [scriptFile], { logFile, what: "the fake backend" });
  const requests = [];
  let pending = "";
  // One line per request after the "listening" line; a line may arrive in pieces.
  child.stdout.on("data", (d) => {
    pending += d;
    const lines = pending.split("\n");
    pending = lines.pop();
    for (const line of lines) {
      if (line.startsWith("request ")) requests.push(JSON.parse(line.slice("request ".length)));
    }
  });
  return {
    url,
    requests: () => requests.slice(),
    stop: () => stopProcess(child),
  };
}
