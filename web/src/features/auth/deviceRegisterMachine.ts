// Steps of trusting this computer: name → PIN → confirm → (when the server asks) one-time code.
// The screen turns `request` into one `auth/registerDevice` dispatch per `seq`.

export const MISSING_OTP_CODE = 'resource.device.missing_otp_code';

export type DeviceStep = 'name' | 'pin' | 'confirm' | 'otp';

export interface DeviceRegisterRequest {
  seq: number;
  pin: string;
  otpCode?: string;
}

export interface DeviceRegisterState {
  step: DeviceStep;
  firstPin: string | null;
  otp: string;
  // The confirm PIN differed: the dots shake until `mismatchElapsed`.
  shaking: boolean;
  notice: 'mismatch' | null;
  // The rejection code to show through the error table.
  error: string | null;
  busy: boolean;
  request: DeviceRegisterRequest | null;
  done: boolean;
}

export type DeviceRegisterEvent =
  | { type: 'nameDone' }
  | { type: 'pinComplete'; pin: string }
  | { type: 'mismatchElapsed' }
  | { type: 'otpChange'; otp: string }
  | { type: 'otpSubmit' }
  | { type: 'registered'; seq: number }
  | { type: 'rejected'; seq: number; code: string };

export const initialDeviceRegisterState: DeviceRegisterState = {
  step: 'name',
  firstPin: null,
  otp: '',
  shaking: false,
  notice: null,
  error: null,
  busy: false,
  request: null,
  done: false,
};

function send(state: DeviceRegisterState, pin: string, otpCode?: string): DeviceRegisterState {
  const seq = (state.request?.seq ?? 0) + 1;
  return { ...state, busy: true, error: null, notice: null, request: otpCode ? { seq, pin, otpCode } : { seq, pin } };
}

export function deviceRegisterReducer(state: DeviceRegisterState, event: DeviceRegisterEvent): DeviceRegisterState {
  if (state.done) return state;
  switch (event.type) {
    case 'nameDone':
      return state.step === 'name' ? { ...state, step: 'pin' } : state;
    case 'pinComplete':
      if (state.busy || state.shaking) return state;
      if (state.step === 'pin') return { ...state, firstPin: event.pin, step: 'confirm', notice: null, error: null };
      if (state.step !== 'confirm' || state.firstPin === null) return state;
      if (event.pin === state.firstPin) return send(state, state.firstPin);
      return { ...state, shaking: true, notice: 'mismatch', error: null };
    case 'mismatchElapsed':
      return state.shaking ? { ...state, shaking: false, firstPin: null, step: 'pin' } : state;
    case 'otpChange':
      return state.busy ? state : { ...state, otp: event.otp };
    case 'otpSubmit':
      // The code entry completing and the button can both ask; one request is in flight at most.
      if (state.step !== 'otp' || state.busy || state.firstPin === null || state.otp.length < 6) return state;
      return send(state, state.firstPin, state.otp);
    case 'registered':
      return state.busy && state.request?.seq === event.seq ? { ...state, busy: false, done: true } : state;
    case 'rejected':
      if (!state.busy || state.request?.seq !== event.seq) return state;
      if (event.code === MISSING_OTP_CODE) return { ...state, busy: false, step: 'otp', otp: '', error: null };
      return { ...state, busy: false, otp: '', error: event.code };
  }
}
