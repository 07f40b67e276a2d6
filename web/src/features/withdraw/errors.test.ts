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
    // A 5xx proves nothing, whatever it carries: the send may have been booked before it.
    ['500 with a code', apiError(500, ['server.internal_error']), 'withdraw.outcome_unknown'],
    ['502 with a code', apiError(502, ['gateway.bad_gateway']), 'withdraw.outcome_unknown'],
    ['503 with a code', apiError(503, ['service.unavailable']), 'withdraw.outcome_unknown'],
    ['500 with the service\'s own code', apiError(500, ['account.withdraw.create_error']), 'withdraw.outcome_unknown'],
    ['the first code', apiError(422, ['account.withdraw.invalid_otp', 'x']), 'account.withdraw.invalid_otp'],
    ['the create error on a 4xx', apiError(422, ['account.withdraw.create_error']), 'account.withdraw.create_error'],
    ['2FA not on', apiError(403, ['authz.otp_required']), 'authz.otp_required'],
    ['a key the backend already holds', apiError(422, ['request.idempotency_key_mismatch']), 'request.idempotency_key_mismatch'],
    // Not the withdrawal service's refusal: a gateway's, a proxy's, the session's.
    ['429 with a gateway code', apiError(429, ['gateway.too_many_requests']), 'withdraw.rate_limited'],
    ['4xx with another service\'s code', apiError(403, ['gateway.forbidden']), 'withdraw.outcome_unknown'],
    ['401 of a lost session', apiError(401, ['authz.invalid_session']), 'withdraw.outcome_unknown'],
    ['hold with until', apiError(403, ['authz.withdraw_hold'], { until: ' 2030-01-01T00:00:00Z ' }), { message: 'authz.withdraw_hold', until: '2030-01-01T00:00:00Z' }],
    ['hold with empty until', apiError(403, ['authz.withdraw_hold'], { until: '  ' }), { message: 'authz.withdraw_hold', until: null }],
    ['400 without codes', apiError(400, [], undefined, 'Bad request'), 'withdraw.outcome_unknown'],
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
