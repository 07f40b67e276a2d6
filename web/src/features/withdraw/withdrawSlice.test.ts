import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';

const post = vi.fn();
vi.mock('../../api/client', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../api/client')>()),
  apiClient: { post: (...args: unknown[]) => post(...args) },
}));

const { default: reducer, plainAmount, submitWithdraw } = await import('./withdrawSlice');
const { ApiRequestError } = await import('../../api/client');

const store = () => configureStore({ reducer: { withdraw: reducer } });

describe('withdraw/submit', () => {
  it.each([
    ['1e-7', '0.0000001'],
    ['1.5e-20', '0'],
    ['2.50', '2.5'],
    ['1E3', '1000'],
    ['10', '10'],
  ])('writes %s as %s', (value, plain) => {
    expect(plainAmount(value)).toBe(plain);
  });

  it('posts the multipart form in order, without an empty note, and records the answer', async () => {
    post.mockResolvedValueOnce({ data: { id: 5, state: 'submitted' } });
    const s = store();
    const action = await s.dispatch(
      submitWithdraw({ withdrawData: { otp: '123456', beneficiary_id: 7, currency: 'btc', amount: '5e-7', note: '' }, idempotencyKey: 'k1' }),
    );
    expect(action.payload).toEqual({ success: true, data: { id: 5, state: 'submitted' } });
    const [path, body, options] = post.mock.calls[0];
    expect(path).toBe('/peatio/account/withdraws');
    expect(Object.entries(body)).toEqual([
      ['otp', '123456'],
      ['beneficiary_id', '7'],
      ['currency', 'btc'],
      ['amount', '0.0000005'],
    ]);
    expect(options.headers).toEqual({ 'Content-Type': 'multipart/form-data', 'Idempotency-Key': 'k1' });
    expect(s.getState().withdraw).toMatchObject({ status: 'sent', isLoading: false, error: null });
  });

  it('rejects with the classified code and keeps it as the error', async () => {
    const error = new ApiRequestError('Gateway', { kind: 'http', codes: [] } as never, { url: '/x', method: 'POST' });
    error.response = { status: 504, headers: {} };
    post.mockRejectedValueOnce(error);
    const s = store();
    const action = await s.dispatch(submitWithdraw({ withdrawData: { otp: '1', beneficiary_id: 1, currency: 'btc', amount: '1' } }));
    expect(action.payload).toBe('withdraw.outcome_unknown');
    expect(s.getState().withdraw).toMatchObject({ isLoading: false, error: 'withdraw.outcome_unknown' });
  });
});
