// A security hold on sending, as the backend reported it.
export interface HoldGate {
  untilMs: number | null;
}

export type SendGate = { kind: 'hold'; until: Date | null } | { kind: 'otpRequired' };

const MAX_TIMER_MS = 2_147_483_647;

// The hold's end is the backend's time: it is placed on this computer's clock by their difference
// (`offsetMs`, the backend's clock minus this one's; null while unknown), so a clock that is off
// neither ends the hold early nor keeps it past its end.
export function holdFromGate(gate: SendGate, now: number, offsetMs: number | null = null): HoldGate | null {
  if (gate.kind !== 'hold') return null;
  const until = gate.until ? gate.until.getTime() - (offsetMs ?? 0) : NaN;
  return { untilMs: Number.isFinite(until) && until > now ? until : null };
}

export function holdActive(hold: HoldGate | null, now: number): boolean {
  return !!hold && (hold.untilMs === null || hold.untilMs > now);
}

export function holdRemainingMs(hold: HoldGate | null, now: number): number | null {
  if (!hold || hold.untilMs === null) return null;
  return Math.min(MAX_TIMER_MS, Math.max(0, hold.untilMs - now));
}

// "h:mm:ss" with unpadded hours.
export function formatRemaining(ms: number): string {
  const total = Math.floor(ms / 1000);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}
