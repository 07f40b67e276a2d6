import { beforeAll, describe, expect, it } from 'vitest';
import { ApiRequestError } from '../../api/client';
import { i18n, whenTextsReady } from '../../shared/i18n';
import { classifyWithdrawError, withdrawErrorText } from './errors';

function apiError(status: number | null, codes: string[] = [], data?: unknown, message = 'Server error') {
  const e = new ApiRequestError(message, { kind: status === null ? 'network' : 'http', codes } as never, { url: '/x', method: 'POST' });
  if (status !== null) e.response = { status, headers: {}, data };
  if (codes.length) e.apiErrorCodes = codes;
  return e;
}

describe('classifyWithdrawError', () => {
  it.each<[string, unknown, unknown]>([
    ['429 without codes', apiError(429), 'withdraw.rate_limited'],
    ['504 without codes', apiError(504), 'withdraw.outcome_unknown'],
    ['500 without codes', apiError(500), 'withdraw.outcome_unknown'],
    ['network failure', apiError(null, [], undefined, 'Network error'), 'withdraw.outcome_unknown'],
    ['a code wins over 5xx', apiError(500, ['account.withdraw.create_error']), 'account.withdraw.create_error'],
    ['the first code', apiError(422, ['account.withdraw.invalid_otp', 'x']), 'account.withdraw.invalid_otp'],
    ['hold with until', apiError(403, ['authz.withdraw_hold'], { until: ' 2030-01-01T00:00:00Z ' }), { message: 'authz.withdraw_hold', until: '2030-01-01T00:00:00Z' }],
    ['hold with empty until', apiError(403, ['authz.withdraw_hold'], { until: '  ' }), { message: 'authz.withdraw_hold', until: null }],
    ['400 without codes keeps the message', apiError(400, [], undefined, 'Bad request'), 'Bad request'],
    ['something odd', 42, 'withdraw.outcome_unknown'],
  ])('%s', (_name, error, expected) => {
    expect(classifyWithdrawError(error)).toEqual(expected);
  });
});

describe('withdrawErrorText', () => {
  beforeAll(async () => {
    await whenTextsReady();
    await i18n.changeLanguage('en-EN');
  });
  const t = (key: string) => i18n.t(key);
  it.each([
    ['account.withdraw.non_integer_otp', 'Invalid 2FA code'],
    ['account.withdraw.non_positive_amount', 'Invalid send amount'],
    ['account.beneficiary.missing_address_in_data', 'Address could not be saved'],
    ['account.withdraw.create_error', 'Transfer could not be created. Please try again.'],
    ['withdraw.rate_limited', 'Too many attempts. Try again in a minute.'],
    ['authz.otp_required', 'Turn on 2FA before sending money.'],
    ['authz.withdraw_hold', 'Security hold: sending is unavailable right now. Try again later.'],
    ['something.else', 'Send request failed. Please try again.'],
  ])('%s', (code, text) => {
    expect(withdrawErrorText(code, t)).toBe(text);
    expect(withdrawErrorText({ message: code }, t)).toBe(text);
  });
  it('uses the given fallback', () => {
    expect(withdrawErrorText('nope', t, 'addressBook.saveFailed')).toBe("Couldn't save the address");
  });
});
