// The backend's clock as its answers tell it: every answer's Date header against this computer's
// clock gives their difference. A window of time the backend reads on its own clock (a
// `time_from` query) is set from here, never from this computer's clock alone, which may be off
// by any amount.

export interface ClockReading {
  // The backend's clock minus this computer's (ms).
  offsetMs: number;
  // When it was read, on this computer's clock (ms).
  at: number;
}

// The difference an answer shows: its Date (whole seconds, stamped while the answer was made)
// against the middle of the time it was on its way. Null without a readable Date.
export function offsetFromDate(date: string | undefined, sentAt: number, receivedAt: number): number | null {
  if (typeof date !== 'string' || !date) return null;
  const stamped = Date.parse(date);
  if (!Number.isFinite(stamped)) return null;
  return Math.round(stamped + 500 - (sentAt + receivedAt) / 2);
}

export function createBackendClock(now: () => number = () => Date.now()) {
  let reading: ClockReading | null = null;
  return {
    now,
    // An answer's Date and when its request went out and its answer came (this computer's ms).
    observe(date: string | undefined, sentAt: number, receivedAt: number): void {
      const offsetMs = offsetFromDate(date, sentAt, receivedAt);
      if (offsetMs !== null) reading = { offsetMs, at: receivedAt };
    },
    reading: (): ClockReading | null => reading,
    offset: (): number | null => reading?.offsetMs ?? null,
    // The backend's time now, or null while no answer has told it.
    backendNow: (): number | null => (reading ? now() + reading.offsetMs : null),
    reset(): void {
      reading = null;
    },
  };
}

export type BackendClock = ReturnType<typeof createBackendClock>;

export const backendClock = createBackendClock();
