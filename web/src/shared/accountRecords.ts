// Money operations whose outcome is not known yet (unresolved sends, converts), per user, in the
// core's key-value store. A record is written before its operation goes out, so a write that fails
// must stop the operation: `update` throws then, and nothing was changed. Reads and writes of every
// such store run one after another, so no update is lost between a read and its write.
import { appStorage } from './storage';

// After an operation's answer was lost, its screen looks at the truth (the history) again after
// these pauses, one after the other: a send and a convert alike.
export const OUTCOME_LOOK_PAUSES_MS = [1_500, 3_500] as const;

// The record could not be written (a full disk, a refused kv_set) or the stored ones not read.
export class RecordNotWritten extends Error {
  constructor(cause: unknown) {
    super('record not written');
    this.name = 'RecordNotWritten';
    this.cause = cause;
  }
}

export interface AccountRecordsSpec<T> {
  // The storage key of the map from user id to that user's entry.
  storageKey: string;
  // A user's stored entry as records; damaged ones are dropped, never guessed at.
  decode: (entry: unknown, uid: string) => T[];
  // The entry to store for the records, or undefined to remove the user's entry.
  encode: (records: T[]) => unknown;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

let queue: Promise<unknown> = Promise.resolve();
function serial<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

export function createAccountRecords<T>({ storageKey, decode, encode }: AccountRecordsSpec<T>) {
  // Unreadable text is a damaged map: nothing in it can be told. A read that fails is not that.
  async function readMap(): Promise<{ map: Record<string, unknown>; text: string | null }> {
    const text = await appStorage.getItem(storageKey);
    try {
      const parsed: unknown = text ? JSON.parse(text) : {};
      return { map: isObject(parsed) ? parsed : {}, text };
    } catch {
      return { map: {}, text };
    }
  }

  // The core holds a value whose write to disk failed as if it were stored: the text from before
  // is put back, so no record of an operation that never went out is read later.
  async function restore(text: string | null): Promise<void> {
    try {
      if (text === null) await appStorage.removeItem(storageKey);
      else await appStorage.setItem(storageKey, text);
    } catch {
      // The core refuses this as well; its file on disk still holds the text from before.
    }
  }

  return {
    // The user's records; a failed read rejects.
    read: (uid: string): Promise<T[]> => serial(async () => decode((await readMap()).map[uid], uid)),

    // Applies `change` to the user's records and answers the records written, or undefined when
    // `change` answered undefined (nothing to change, nothing written). Rejects with
    // RecordNotWritten when storage cannot be read or written; the stored records are then as
    // they were.
    update: (uid: string, change: (held: T[]) => T[] | undefined): Promise<T[] | undefined> =>
      serial(async () => {
        let read: Awaited<ReturnType<typeof readMap>>;
        try {
          read = await readMap();
        } catch (error) {
          throw new RecordNotWritten(error);
        }
        const { map, text } = read;
        const next = change(decode(map[uid], uid));
        if (next === undefined) return undefined;
        const entry = encode(next);
        if (entry === undefined) delete map[uid];
        else map[uid] = entry;
        try {
          await appStorage.setItem(storageKey, JSON.stringify(map));
        } catch (error) {
          await restore(text);
          throw new RecordNotWritten(error);
        }
        return next;
      }),
  };
}
