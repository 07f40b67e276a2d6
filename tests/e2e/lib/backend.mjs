// The backend a scenario's application talks to: the project's fake backend
// (build/<preset>/tests/fake-backend) as a process of its own on 127.0.0.1, never the network.
//
// Routes are the fake backend's script rows: {method, path (a pattern over the whole path),
// status, headers, json | body, gzip, delayMs, mode}; the row added last wins, and a request that
// no row takes answers 404. `requests()` lists what it received so far: {method, path, cookie}.

import { spawn } from "node:child_process";
import fs from "node:fs";

export async function startBackend(executable, routes, { scriptFile, logFile }) {
  fs.writeFileSync(scriptFile, JSON.stringify({ routes }, null, 2));
  const log = fs.openSync(logFile, "a");
  const child = spawn(executable, [scriptFile], { stdio: ["ignore", "pipe", log] });
  fs.closeSync(log);
  const requests = [];
  let pending = "";
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`the fake backend did not start (see ${logFile})`)), 10000);
    child.once("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${executable}: ${e.message}`));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the fake backend exited with ${code}: ${fs.readFileSync(logFile, "utf8").trim()}`));
    });
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) {
        clearTimeout(timer);
        child.removeAllListeners("exit");
        resolve(m[1]);
      }
    });
  });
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
    stop: async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}
