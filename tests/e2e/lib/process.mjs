// A local server as a process of its own: it prints "listening on http://127.0.0.1:<port>" on its
// standard output once it serves; its standard error goes to a log file.

import { spawn } from "node:child_process";
import fs from "node:fs";

// Starts `command` and waits for its "listening" line: {child, url}. `what` names it in errors.
export async function startListening(command, args, { logFile, what }) {
  const log = fs.openSync(logFile, "a");
  const child = spawn(command, args, { stdio: ["ignore", "pipe", log] });
  fs.closeSync(log);
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`${what} did not start (see ${logFile})`)), 10000);
    child.once("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${what} (${command}): ${e.message}`));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}: ${fs.readFileSync(logFile, "utf8").trim()}`));
    });
    const onData = (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) {
        clearTimeout(timer);
        child.removeAllListeners("exit");
        child.stdout.off("data", onData);
        resolve(m[1]);
      }
    };
    child.stdout.on("data", onData);
  });
  return { child, url };
}

// Ends the process: SIGTERM, and SIGKILL when it is still there after 3 s.
export async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
  await exited;
  clearTimeout(timer);
}

// The direct children of `parent`, each {pid, comm} (the kernel cuts comm to 15 bytes).
export function childProcesses(parent) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "latin1");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === parent) found.push({ pid: Number(entry), comm });
    } catch {
      // The process ended while the folder was read.
    }
  }
  return found;
}

// `root`'s children, theirs and so on, each {pid, comm}: a sandboxed web process runs under
// bubblewrap's two processes, not under the application itself.
export function descendantProcesses(root) {
  const found = [];
  for (let queue = [root]; queue.length > 0; ) {
    const children = childProcesses(queue.shift());
    found.push(...children);
    queue.push(...children.map((p) => p.pid));
  }
  return found;
}
