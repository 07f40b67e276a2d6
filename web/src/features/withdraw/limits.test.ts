import { describe, expect, it } from 'vitest';
import { parseLimitRows, parseUsedSums, resolveLimits } from './limits';

const rows = (list: unknown) => parseLimitRows(list);

describe('withdraw limits', () => {
  const table = rows([
    { kyc_level: 'any', group: 'any', limit_24_hour: '10', limit_1_month: '100' },
    { kyc_level: '2', group: 'any', limit_24_hour: '1000', limit_1_month: '0' },
    'junk',
  ]);
  const used = parseUsedSums({ last_24_hours: '400', last_1_month: 'x' });

  it('remaining and automatic maximum from the 24-hour limit', () => {
    const view = resolveLimits(table, used, 2, 300.0000000001);
    expect(view).toMatchObject({ known: true, unlimited: false, remaining24Usd: 600, autoMaxUsd: 300, needsApproval: false });
    expect(resolveLimits(table, used, 2, 300.01).needsApproval).toBe(true);
    expect(resolveLimits(table, used, 2, null).needsApproval).toBeNull();
  });

  it('the smaller half of day and month, and the level fallback', () => {
    // Level 3 has no row: the "any" row with day 10 and month 100 applies.
    const view = resolveLimits(table, parseUsedSums({ last_24_hours: 0, last_1_month: 95 }), 3, 3);
    expect(view).toMatchObject({ remaining24Usd: 10, autoMaxUsd: 2.5, needsApproval: true });
    expect(resolveLimits(table, used, undefined, 1).autoMaxUsd).toBe(0);
  });

  it('both limits 0 is unlimited, even without used sums', () => {
    const view = resolveLimits(rows([{ limit_24_hour: '0', limit_1_month: '0' }]), null, 1, 1e9);
    expect(view).toMatchObject({ known: true, unlimited: true, needsApproval: false });
  });

  it.each([
    ['limits failed', null, used],
    ['sums failed', table, null],
    ['no matching row', rows([{ kyc_level: '5', group: 'vip', limit_24_hour: '1' }]), used],
    ['limits not a list', rows({ kyc_level: 'any' }), used],
    ['sums without the day key', table, parseUsedSums({ last_1_month: 1 })],
  ])('unknown when %s', (_name, r, u) => {
    expect(resolveLimits(r, u, 2, 10)).toMatchObject({ known: false, needsApproval: null, autoMaxUsd: null });
  });
});
