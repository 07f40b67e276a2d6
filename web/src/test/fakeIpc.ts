// A fake of the shell's injected IPC object that records every call.
import type { ShellIpc } from '../bridge/shell/core';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeIpc extends ShellIpc {
  calls: [string, Record<string, unknown>][];
  callbacks: Map<number, (payload: unknown) => void>;
  handlers: Record<string, Handler>;
  // The backend's clock minus this computer's: the Date header of every api_call answer.
  backendOffsetMs: number;
  emit(event: string, payload: unknown): void;
}

// An api_call answer carries the backend's Date, as every real answer does (unless it sets one).
function dated(result: unknown, offsetMs: number): unknown {
  if (typeof result !== 'object' || result === null || !('status' in result)) return result;
  const answer = result as { headers?: Record<string, string> };
  if (answer.headers?.date !== undefined) return result;
  return { ...answer, headers: { ...answer.headers, date: new Date(Date.now() + offsetMs).toUTCString() } };
}

export function createFakeIpc(handlers: Record<string, Handler> = {}, label = 'main'): FakeIpc {
  let nextId = 1;
  const listeners: { event: string; id: number; handler: number }[] = [];
  const fake: FakeIpc = {
    label,
    calls: [],
    callbacks: new Map(),
    handlers,
    backendOffsetMs: 0,
    async invoke(cmd, args = {}) {
      fake.calls.push([cmd, args]);
      if (cmd === 'plugin:event|listen' && !fake.handlers[cmd]) {
        const id = nextId++;
        listeners.push({ event: String(args.event), id, handler: Number(args.handler) });
        return id;
      }
      if (cmd === 'plugin:event|unlisten' && !fake.handlers[cmd]) {
        const at = listeners.findIndex((l) => l.event === args.event && l.id === args.eventId);
        if (at >= 0) listeners.splice(at, 1);
        return null;
      }
      const handler = fake.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      if (cmd === 'api_call') return dated(await handler(args), fake.backendOffsetMs);
      return handler(args);
    },
    transformCallback(fn) {
      const id = nextId++;
      fake.callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      fake.callbacks.delete(id);
    },
    emit(event, payload) {
      for (const l of listeners.filter((x) => x.event === event)) {
        fake.callbacks.get(l.handler)?.({ event, id: l.id, payload });
      }
    },
  };
  return fake;
}

export function installFakeIpc(fake: FakeIpc): void {
  (globalThis as { window?: unknown }).window ??= globalThis;
  (globalThis as unknown as Window).__VORLO_IPC__ = fake;
}

// Lets pending promise chains run; safe under fake timers.
export async function flush(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
