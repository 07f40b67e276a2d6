import { describe, expect, it } from 'vitest';
import {
  deviceRegisterReducer as step,
  initialDeviceRegisterState,
  MISSING_OTP_CODE,
  type DeviceRegisterEvent,
  type DeviceRegisterState,
} from './deviceRegisterMachine';

const run = (events: DeviceRegisterEvent[], from: DeviceRegisterState = initialDeviceRegisterState) =>
  events.reduce(step, from);

const toConfirm: DeviceRegisterEvent[] = [{ type: 'nameDone' }, { type: 'pinComplete', pin: '135790' }];

describe('device registration steps', () => {
  it('name → PIN → matching confirm sends the PIN without a code', () => {
    const state = run([...toConfirm, { type: 'pinComplete', pin: '135790' }]);
    expect(state).toMatchObject({ step: 'confirm', busy: true, request: { seq: 1, pin: '135790' } });
    expect(state.request).not.toHaveProperty('otpCode');
    expect(run([{ type: 'registered', seq: 1 }], state)).toMatchObject({ done: true, busy: false });
  });

  it('a different confirm PIN shakes, then returns to the first step with both PINs gone', () => {
    const shaking = run([...toConfirm, { type: 'pinComplete', pin: '135791' }]);
    expect(shaking).toMatchObject({ step: 'confirm', shaking: true, notice: 'mismatch', request: null });
    // Input during the shake is ignored.
    expect(run([{ type: 'pinComplete', pin: '135790' }], shaking)).toBe(shaking);
    const back = run([{ type: 'mismatchElapsed' }], shaking);
    expect(back).toMatchObject({ step: 'pin', firstPin: null, shaking: false, notice: 'mismatch' });
    expect(run([{ type: 'pinComplete', pin: '222222' }], back)).toMatchObject({ step: 'confirm', firstPin: '222222', notice: null });
  });

  it('"missing_otp_code" asks for the code and re-sends the same PIN with it', () => {
    const asked = run([...toConfirm, { type: 'pinComplete', pin: '135790' }, { type: 'rejected', seq: 1, code: MISSING_OTP_CODE }]);
    expect(asked).toMatchObject({ step: 'otp', busy: false, error: null, otp: '' });
    const sent = run([{ type: 'otpChange', otp: '123456' }, { type: 'otpSubmit' }], asked);
    expect(sent.request).toEqual({ seq: 2, pin: '135790', otpCode: '123456' });
  });

  it('the completing code entry and the button send one request, and a short code none', () => {
    const asked = run([...toConfirm, { type: 'pinComplete', pin: '135790' }, { type: 'rejected', seq: 1, code: MISSING_OTP_CODE }]);
    expect(run([{ type: 'otpChange', otp: '12345' }, { type: 'otpSubmit' }], asked).request?.seq).toBe(1);
    const twice = run([{ type: 'otpChange', otp: '123456' }, { type: 'otpSubmit' }, { type: 'otpSubmit' }], asked);
    expect(twice.request?.seq).toBe(2);
    // Typing while the request runs does not change the code that was sent.
    expect(run([{ type: 'otpChange', otp: '' }], twice).otp).toBe('123456');
  });

  it('another rejection shows its code, empties the code field and keeps the step', () => {
    const asked = run([...toConfirm, { type: 'pinComplete', pin: '135790' }, { type: 'rejected', seq: 1, code: MISSING_OTP_CODE }]);
    const failed = run(
      [{ type: 'otpChange', otp: '123456' }, { type: 'otpSubmit' }, { type: 'rejected', seq: 2, code: 'resource.device.invalid_otp' }],
      asked,
    );
    expect(failed).toMatchObject({ step: 'otp', otp: '', busy: false, error: 'resource.device.invalid_otp', firstPin: '135790' });
    const atConfirm = run([...toConfirm, { type: 'pinComplete', pin: '135790' }, { type: 'rejected', seq: 1, code: 'resource.device.limit_reached' }]);
    expect(atConfirm).toMatchObject({ step: 'confirm', error: 'resource.device.limit_reached', firstPin: '135790' });
    // Entering the PIN again retries with it.
    expect(run([{ type: 'pinComplete', pin: '135790' }], atConfirm)).toMatchObject({ busy: true, error: null, request: { seq: 2 } });
  });

  it('an answer to an older request changes nothing', () => {
    const sent = run([...toConfirm, { type: 'pinComplete', pin: '135790' }]);
    expect(run([{ type: 'rejected', seq: 0, code: 'x' }, { type: 'registered', seq: 7 }], sent)).toBe(sent);
  });
});
