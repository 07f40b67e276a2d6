// The shell's script interface for events: listen, unlisten and emit.
import { invoke, transformCallback, unregisterCallback } from './core';

export interface EventEnvelope<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: EventEnvelope<T>) => void;
export type UnlistenFn = () => Promise<void>;

// Script-side listener table: (event, listener id) → callback id, so that unlisten can drop the
// callback before the shell has confirmed the removal.
const listeners = new Map<string, Map<number, number>>();

function remember(event: string, listenerId: number, callbackId: number): void {
  let byId = listeners.get(event);
  if (!byId) listeners.set(event, (byId = new Map()));
  byId.set(listenerId, callbackId);
}

function forget(event: string, listenerId: number): void {
  const byId = listeners.get(event);
  const callbackId = byId?.get(listenerId);
  if (callbackId === undefined) return;
  byId!.delete(listenerId);
  if (byId!.size === 0) listeners.delete(event);
  unregisterCallback(callbackId);
}

export async function unlisten(event: string, listenerId: number): Promise<void> {
  forget(event, listenerId);
  await invoke('plugin:event|unlisten', { event, eventId: listenerId });
}

export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const callbackId = transformCallback<EventEnvelope<T>>(handler);
  let listenerId: number;
  try {
    listenerId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callbackId,
    });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  remember(event, listenerId, callbackId);
  return () => unlisten(event, listenerId);
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload });
}
