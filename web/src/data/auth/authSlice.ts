import { createAsyncThunk, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { getBridge } from '../../bridge/registry';
import { toApiError } from '../../bridge/errors';
import type { CoreUser, SessionSnapshot } from '../../bridge/types';
import { apiClient, ApiRequestError, connectivityTracker, toRequestError } from '../../api/client';
import { API_ENDPOINTS, PATHS } from '../../api/endpoints';
import { touchLastAction } from '../../shared/storage';
import { accountEpochAdvanced } from '../../shared/store/accountEpoch';
import { accountDeleted } from './authActions';

export { accountDeleted } from './authActions';

export interface AuthUser {
  email?: string;
  uid: string;
  csrf_token: string;
  state?: string;
  level?: number;
  otp?: boolean;
}

export type LoginStep = 'login' | 'otp' | 'verification' | 'completed';

export interface AuthState {
  user: AuthUser | null;
  isAuthenticated: boolean;
  status: AuthStatus;
  // Follows status: true while it is 'pending'.
  isLoading: boolean;
  error: string | null;
  accessToken: null;
  refreshToken: null;
  loginStep: LoginStep;
  tempEmail: string | null;
  tempPassword: string | null;
  biometricEnabled: boolean;
  requiresBiometric: boolean;
  biometricGatePinFails: number;
  deviceRegistered: boolean | null;
  emailPending: boolean;
  logoutReason: string | null;
  sessionVerified: boolean;
  sessionUnlocked: boolean;
  loggingOut: boolean;
  deletingAccount: boolean;
  deletionUncertainAt: number | null;
  // Moves on with every lock, sign-out and change of user (the account epoch).
  sessionEpoch: number;
  // The core holds a locked session: only the lock screen may show.
  sessionLocked: boolean;
}

export const initialAuthState: AuthState = {
  user: null,
  isAuthenticated: false,
  status: 'idle',
  isLoading: false,
  error: null,
  accessToken: null,
  refreshToken: null,
  loginStep: 'login',
  tempEmail: null,
  tempPassword: null,
  biometricEnabled: false,
  requiresBiometric: false,
  biometricGatePinFails: 0,
  deviceRegistered: null,
  emailPending: false,
  logoutReason: null,
  sessionVerified: false,
  sessionUnlocked: false,
  loggingOut: false,
  deletingAccount: false,
  deletionUncertainAt: null,
  sessionEpoch: 0,
  sessionLocked: false,
};

export type AuthStatus = 'idle' | 'pending' | 'done' | 'failed';

function setStatus(state: AuthState, status: AuthStatus): void {
  state.status = status;
  state.isLoading = status === 'pending';
}

export const DEVICE_WIPE_CODES = [
  'identity.session.device.revoked',
  'identity.session.device.invalid_params',
  'identity.session.deleted',
];
export const DEVICE_LOGIN_TRANSIENT = 'device_login.transient';
export const DEVICE_REGISTER_TRANSIENT = 'device_register.transient';
export const DEVICE_REGISTER_SERVER = 'device_register.server';

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

export function loginUserRecord(answer: CoreUser): AuthUser {
  return {
    email: answer.email,
    uid: answer.uid,
    csrf_token: '',
    state: answer.state,
    level: answer.level,
    otp: answer.otp === true,
  };
}

export function deviceUserRecord(answer: CoreUser): AuthUser {
  const user: AuthUser = { email: answer.email, uid: answer.uid, csrf_token: '', state: answer.state, level: answer.level };
  if (typeof answer.otp === 'boolean') user.otp = answer.otp;
  return user;
}

export function firstErrorCode(failure: unknown, fallback: string): string {
  const error = toApiError(failure);
  return error.codes[0] || error.message || fallback;
}

export function deviceRegisterErrorCode(error: ApiRequestError): string {
  const data = error.response?.data as { errors?: unknown } | undefined;
  const code = Array.isArray(data?.errors) ? String(data!.errors[0] ?? '') : '';
  const status = error.response?.status;
  if (code === 'resource.device.otp_unavailable') return code;
  if (typeof status !== 'number') return DEVICE_REGISTER_TRANSIENT;
  if (status >= 500) return DEVICE_REGISTER_SERVER;
  if (code) return code;
  if (status === 429) return 'resource.device.too_many_otp_attempts';
  return error.message || 'Device registration failed';
}

export function isTransientStatus(status: number | undefined): boolean {
  return status === undefined || status === 429 || status >= 500;
}

// The text a failed REST call leaves for the screen: the answer's message, else the error's.
export function answerMessage(error: unknown, fallback: string): string {
  const data = error instanceof ApiRequestError ? (error.response?.data as { message?: unknown } | undefined) : undefined;
  return text(data?.message) || (error instanceof Error ? error.message : '') || fallback;
}

// The password kept for the one-time-code step lives this long at most.
export const LOGIN_CREDENTIALS_TTL_MS = 5 * 60_000;
let credentialsTimer: ReturnType<typeof setTimeout> | null = null;

// No second password login while one is in flight (an auto-submitting code entry and its button).
const noLoginInFlight = (_arg: unknown, { getState }: { getState: () => unknown }) =>
  !(getState() as { auth: AuthState }).auth.isLoading;

type LoginResult =
  | { user: AuthUser; requiresOTP: true; credentials: { email: string; password: string } }
  | { user: AuthUser; requiresOTP: false; requiresVerification: boolean };

export const loginUser = createAsyncThunk<LoginResult, { email: string; password: string }, { rejectValue: string }>(
  'auth/loginUser',
  async ({ email, password }, { rejectWithValue, dispatch }) => {
    try {
      const answer = await getBridge().auth.login({ email, password });
      const user = loginUserRecord(answer);
      if (answer.state === 'pending') return { user, requiresOTP: false, requiresVerification: true };
      await touchLastAction();
      return { user, requiresOTP: false, requiresVerification: false };
    } catch (failure) {
      if (toApiError(failure).codes.includes('identity.session.missing_otp')) {
        if (credentialsTimer) clearTimeout(credentialsTimer);
        credentialsTimer = setTimeout(() => {
          credentialsTimer = null;
          dispatch(clearLoginCredentials());
        }, LOGIN_CREDENTIALS_TTL_MS);
        return { user: { email, uid: '', csrf_token: '' }, requiresOTP: true, credentials: { email, password } };
      }
      return rejectWithValue(firstErrorCode(failure, 'Login failed'));
    }
  },
  { condition: noLoginInFlight },
);

export const verifyOTP = createAsyncThunk<{ user: AuthUser }, { email: string; password: string; otp: string }, { rejectValue: string }>(
  'auth/verifyOTP',
  async ({ email, password, otp }, { rejectWithValue }) => {
    try {
      const answer = await getBridge().auth.login({ email, password, otpCode: otp });
      await touchLastAction();
      return { user: { ...loginUserRecord(answer), otp: answer.otp !== false } };
    } catch (failure) {
      return rejectWithValue(firstErrorCode(failure, 'OTP verification failed'));
    }
  },
  { condition: noLoginInFlight },
);

export interface RegisterArgs {
  email: string;
  password: string;
  username?: string;
  refid?: string;
  captcha_response?: string;
  data?: string;
}

export const registerUser = createAsyncThunk<unknown, RegisterArgs, { rejectValue: string }>(
  'auth/registerUser',
  async (args, { rejectWithValue }) => {
    const body: Record<string, unknown> = { email: args.email, password: args.password };
    for (const key of ['username', 'refid', 'captcha_response', 'data'] as const) if (args[key]) body[key] = args[key];
    try {
      const result = await apiClient.post(API_ENDPOINTS.REGISTER, body, { headers: { 'Content-Type': 'multipart/form-data' } });
      return result.data;
    } catch (error) {
      const data = error instanceof ApiRequestError ? (error.response?.data as { message?: unknown; errors?: unknown }) : undefined;
      const joined = Array.isArray(data?.errors) && data!.errors.length > 0 ? data!.errors.join(', ') : '';
      return rejectWithValue(text(data?.message) || joined || (error instanceof Error ? error.message : '') || 'Registration failed');
    }
  },
);

export const resendVerificationEmail = createAsyncThunk<void, string, { rejectValue: string }>(
  'auth/resendVerificationEmail',
  async (email, { rejectWithValue }) => {
    try {
      await apiClient.post(PATHS.emailGenerateCode, { email });
    } catch (error) {
      return rejectWithValue(answerMessage(error, 'Failed to send verification email'));
    }
  },
);

export const confirmEmail = createAsyncThunk<void, string, { rejectValue: string }>(
  'auth/confirmEmail',
  async (token, { rejectWithValue }) => {
    try {
      await apiClient.post(PATHS.emailConfirmCode, { token });
    } catch (error) {
      const data = error instanceof ApiRequestError ? (error.response?.data as { errors?: unknown }) : undefined;
      const first = Array.isArray(data?.errors) ? text(data!.errors[0]) : undefined;
      return rejectWithValue(first || answerMessage(error, 'Email confirmation failed'));
    }
  },
);

export const registerDevice = createAsyncThunk<void, { pin: string; otpCode?: string; name?: string }, { rejectValue: string }>(
  'auth/registerDevice',
  async ({ pin, otpCode, name }, { rejectWithValue }) => {
    const bridge = getBridge();
    try {
      // Without a name of its own and without the host's, the core picks its default name.
      const deviceName = name || (await bridge.appInfo().then((info) => info.deviceName, () => ''));
      await bridge.auth.deviceRegister({ pin, ...(otpCode ? { otpCode } : {}), ...(deviceName ? { name: deviceName } : {}) });
    } catch (failure) {
      const error = toRequestError(toApiError(failure), API_ENDPOINTS.DEVICES, 'POST', {}, connectivityTracker);
      return rejectWithValue(deviceRegisterErrorCode(error));
    }
  },
);

export const deviceLogin = createAsyncThunk<{ user: AuthUser }, { pin: string }, { rejectValue: string }>(
  'auth/deviceLogin',
  async ({ pin }, { rejectWithValue, dispatch }) => {
    try {
      const answer = await getBridge().auth.deviceLogin({ pin });
      await touchLastAction();
      return { user: deviceUserRecord(answer) };
    } catch (failure) {
      const error = toApiError(failure);
      const transient =
        error.kind === 'network' ||
        error.kind === 'timeout' ||
        error.kind === 'bridge' ||
        (error.kind === 'http' && isTransientStatus(error.status));
      const code = transient ? DEVICE_LOGIN_TRANSIENT : error.codes[0] || error.message || 'Device login failed';
      if (code === 'identity.session.deleted') dispatch(accountDeleted());
      return rejectWithValue(code);
    }
  },
);

function dropLoginCredentials(state: AuthState): void {
  state.tempEmail = null;
  state.tempPassword = null;
  if (state.loginStep === 'otp') state.loginStep = 'login';
}

function setAuthenticated(state: AuthState, user: AuthUser): void {
  state.sessionLocked = false;
  state.user = user;
  state.isAuthenticated = true;
  state.sessionVerified = true;
  state.sessionUnlocked = true;
  state.tempEmail = null;
  state.tempPassword = null;
}

const authSlice = createSlice({
  name: 'auth',
  initialState: initialAuthState,
  reducers: {
    // Leaving the code step, a lock or the time limit forget the kept password.
    clearLoginCredentials(state) {
      dropLoginCredentials(state);
    },
    setLogoutReason(state, action: PayloadAction<string | null>) {
      state.logoutReason = action.payload;
    },
    setDeviceRegistered(state, action: PayloadAction<boolean>) {
      state.deviceRegistered = action.payload;
    },
    setEmailPending(state, action: PayloadAction<boolean>) {
      state.emailPending = action.payload;
    },
    setDeletingAccount(state, action: PayloadAction<boolean>) {
      state.deletingAccount = action.payload;
    },
    setDeletionUncertainAt(state, action: PayloadAction<number | null>) {
      state.deletionUncertainAt = action.payload;
    },
    setLoggingOut(state, action: PayloadAction<boolean>) {
      state.loggingOut = action.payload;
    },
    // The core ended the session (a 401): nobody is signed in any more, whether it comes back
    // locked or signed out; the "session:changed" that follows says which.
    sessionLost(state) {
      state.isAuthenticated = false;
      state.sessionUnlocked = false;
      state.sessionVerified = false;
      state.loginStep = 'login';
    },
    markSessionVerified(state) {
      if (state.isAuthenticated && !state.loggingOut) state.sessionVerified = true;
    },
    applySessionState(state, action: PayloadAction<SessionSnapshot>) {
      const snapshot = action.payload;
      state.deviceRegistered = snapshot.deviceRegistered === true;
      state.sessionLocked = snapshot.status === 'locked';
      state.biometricEnabled = snapshot.bioUnlock === true;
      if (snapshot.status === 'active' || snapshot.status === 'pending_email') {
        state.isAuthenticated = true;
        state.sessionUnlocked = true;
        state.loginStep = 'completed';
        state.emailPending = snapshot.status === 'pending_email';
        if (typeof snapshot.uid === 'string' && typeof snapshot.email === 'string') {
          // A snapshot of another account replaces the stored user.
          if (!state.user || (state.user.uid !== '' && state.user.uid !== snapshot.uid)) {
            state.user = { uid: snapshot.uid, email: snapshot.email, csrf_token: '' };
          }
        }
        return;
      }
      state.isAuthenticated = false;
      state.sessionUnlocked = false;
      state.sessionVerified = false;
      state.loginStep = 'login';
      if (snapshot.status === 'locked') dropLoginCredentials(state);
      else state.user = null;
    },
  },
  extraReducers: (builder) => {
    builder
      .addCase(accountDeleted, (state) => ({ ...initialAuthState, deviceRegistered: false, logoutReason: 'accountDeleted', sessionEpoch: state.sessionEpoch }))
      .addCase(accountEpochAdvanced, (state, action) => {
        state.sessionEpoch = action.payload;
      })
      .addCase(loginUser.pending, (state) => {
        setStatus(state, 'pending');
        state.error = null;
      })
      .addCase(loginUser.fulfilled, (state, action) => {
        setStatus(state, 'done');
        const result = action.payload;
        if (result.requiresOTP) {
          state.loginStep = 'otp';
          state.tempEmail = result.credentials.email;
          state.tempPassword = result.credentials.password;
          return;
        }
        setAuthenticated(state, result.user);
        state.emailPending = result.requiresVerification;
        state.loginStep = result.requiresVerification ? 'verification' : 'completed';
      })
      .addCase(loginUser.rejected, (state, action) => {
        setStatus(state, 'failed');
        state.error = action.payload ?? 'Login failed';
      })
      .addCase(verifyOTP.pending, (state) => {
        setStatus(state, 'pending');
        state.error = null;
      })
      .addCase(verifyOTP.fulfilled, (state, action) => {
        setStatus(state, 'done');
        setAuthenticated(state, action.payload.user);
        state.loginStep = 'completed';
      })
      .addCase(verifyOTP.rejected, (state, action) => {
        setStatus(state, 'failed');
        state.error = action.payload ?? 'OTP verification failed';
      })
      .addCase(deviceLogin.fulfilled, (state, action) => {
        state.sessionLocked = false;
        // A PIN unlock opens a new session: the reason of the last lock is over.
        state.logoutReason = null;
        state.user = action.payload.user;
        state.isAuthenticated = true;
        state.sessionVerified = true;
        state.sessionUnlocked = true;
        state.deviceRegistered = true;
        state.loginStep = 'completed';
        state.error = null;
      })
      .addCase(registerDevice.fulfilled, (state) => {
        state.deviceRegistered = true;
      })
      .addCase(registerUser.pending, (state) => {
        setStatus(state, 'pending');
        state.error = null;
      })
      .addCase(registerUser.fulfilled, (state, action) => {
        setStatus(state, 'done');
        // An answer without the address keeps the one that was registered, for the resend.
        const email = (action.payload as { email?: unknown } | null)?.email;
        state.tempEmail = typeof email === 'string' && email ? email : action.meta.arg.email;
        state.loginStep = 'verification';
      })
      .addCase(registerUser.rejected, (state, action) => {
        setStatus(state, 'failed');
        state.error = action.payload ?? 'Registration failed';
      });
  },
});

export const {
  clearLoginCredentials,
  setLogoutReason,
  setDeviceRegistered,
  setEmailPending,
  setDeletingAccount,
  setDeletionUncertainAt,
  setLoggingOut,
  markSessionVerified,
  sessionLost,
  applySessionState,
} = authSlice.actions;
export default authSlice.reducer;

export interface StoredRegistration {
  deviceUid: string;
  deviceToken: string;
  email: string | null;
  // Wrong PINs the backend counted since the last right one; null when the core does not know.
  pinFailures: number | null;
}

// Whether this computer holds another account's registration, which a registration of the
// signed-in user's own replaces (ending that account's PIN sign-in here).
export async function readOtherAccountRegistration(): Promise<boolean> {
  try {
    const registration = await getBridge().auth.registration();
    return registration !== null && 'otherAccount' in registration && registration.otherAccount === true;
  } catch {
    return false;
  }
}

// The device registration as the page may know it: the token never leaves the core.
export async function readVaultRegistration(): Promise<StoredRegistration | null> {
  try {
    const registration = await getBridge().auth.registration();
    if (!registration || !('deviceUid' in registration) || typeof registration.deviceUid !== 'string') return null;
    const failures = registration.pinFailures;
    return {
      deviceUid: registration.deviceUid,
      deviceToken: '',
      email: registration.email ?? null,
      pinFailures: typeof failures === 'number' ? failures : null,
    };
  } catch {
    return null;
  }
}
