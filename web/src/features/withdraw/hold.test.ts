import { describe, expect, it } from 'vitest';
import { formatRemaining, holdActive, holdFromGate, holdRemainingMs } from './hold';

describe('hold gate', () => {
  const now = 1_000_000;
  it('an end in the future counts down; a past or missing end holds without end', () => {
    const hold = holdFromGate({ kind: 'hold', until: new Date(now + 5_000) }, now);
    expect(hold).toEqual({ untilMs: now + 5_000 });
    expect(holdActive(hold, now + 4_999)).toBe(true);
    expect(holdActive(hold, now + 5_000)).toBe(false);
    expect(holdRemainingMs(hold, now + 1_000)).toBe(4_000);
    expect(holdRemainingMs(hold, now + 9_000)).toBe(0);
    expect(holdFromGate({ kind: 'hold', until: new Date(now - 1) }, now)).toEqual({ untilMs: null });
    expect(holdFromGate({ kind: 'hold', until: null }, now)).toEqual({ untilMs: null });
    expect(holdActive({ untilMs: null }, now)).toBe(true);
    expect(holdRemainingMs({ untilMs: null }, now)).toBeNull();
    expect(holdFromGate({ kind: 'otpRequired' }, now)).toBeNull();
    expect(holdRemainingMs({ untilMs: now + 1e12 }, now)).toBe(2_147_483_647);
  });
  it("places the backend's end on this computer's clock by their difference", () => {
    const hour = 3_600_000;
    // The backend an hour behind: its end, ten minutes ahead on its clock, is ten minutes from now.
    const behind = holdFromGate({ kind: 'hold', until: new Date(now - hour + 600_000) }, now, -hour);
    expect(behind).toEqual({ untilMs: now + 600_000 });
    expect(holdActive(behind, now + 599_999)).toBe(true);
    // The backend an hour ahead: an end ten minutes ahead on its clock is not past here yet.
    const ahead = holdFromGate({ kind: 'hold', until: new Date(now + hour + 600_000) }, now, hour);
    expect(holdRemainingMs(ahead, now)).toBe(600_000);
    // Unknown difference: the end as given.
    expect(holdFromGate({ kind: 'hold', until: new Date(now + 5_000) }, now, null)).toEqual({ untilMs: now + 5_000 });
  });
  it('formats the remaining time', () => {
    expect(formatRemaining(3_723_000)).toBe('1:02:03');
    expect(formatRemaining(59_999)).toBe('0:00:59');
  });
});
