// Shapes of the native commands' arguments and answers as the page sees them.

export type ApiErrorKind = 'network' | 'timeout' | 'http' | 'forbidden_path' | 'locked' | 'bridge';

// The JSON form of the core's error value.
export interface ApiErrorValue {
  kind: ApiErrorKind | string;
  status?: number;
  codes: string[];
  data?: unknown;
  retryAfterS?: number;
  until?: string;
  message?: string;
}

export interface AppInfo {
  version: string;
  apiHost: string;
  userAgent: string;
  build: string;
  platform: string;
  deviceName: string;
  vaultBackend: string;
  qaProbe: string | null;
}

export type SessionStatus = 'none' | 'pending_email' | 'active' | 'locked';

export interface SessionSnapshot {
  status: SessionStatus | string;
  uid?: string;
  email?: string;
  deviceRegistered: boolean;
  bioUnlock: boolean;
}

export interface CoreUser {
  uid: string;
  email?: string;
  state?: string;
  level?: number;
  otp?: boolean;
  role?: string;
}

export type ApiBody = { json: unknown } | { form: [string, string][] };

export interface ApiCallRequest {
  method: string;
  path: string;
  query?: Record<string, unknown>;
  body?: ApiBody;
  idempotencyKey?: string;
  timeoutMs?: number;
  skipAuthLogout?: boolean;
  // The tag of an answer the page holds: the same answer comes back `unchanged`, without data.
  sameAs?: string;
}

export interface ApiCallResponse<T = unknown> {
  status: number;
  data: T;
  headers: Record<string, string>;
  // The tag of the answer's text; with `unchanged` the answer is the one of `sameAs` (no data).
  tag?: string;
  unchanged?: boolean;
}

export interface TrayLabels {
  open: string;
  receive: string;
  lock: string;
  quit: string;
}

export interface CompactArgs {
  currency: string;
  ticker: string;
  network: string;
  address: string;
}

export interface TraySnapshotAsset {
  currency: string;
  code: string;
  balance: number;
  precision: number;
  fiat: number | null;
}

export interface TraySnapshot {
  total: number | null;
  code: 'USD' | 'EUR' | 'TRY';
  partial: boolean;
  unknown: boolean;
  assets: TraySnapshotAsset[];
  at: number;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  date: string | null;
  // Set when `version` is installed already and waits for the restart: installing it again
  // downloads nothing.
  pendingRestart?: true;
}

// The registration of this computer, as far as the signed-in (or locked) user may see it; of
// another account's only that there is one.
export type VaultRegistration =
  | {
      deviceUid: string;
      email: string | null;
      // The backend's count of wrong PINs as the core keeps it; null when it does not know it.
      pinFailures?: number | null;
    }
  | { otherAccount: true };

export type LogoutReason = 'user' | 'session_expired' | 'account_deleted';
export type TrayAction = 'open' | 'receive' | 'lock' | 'hide';
export type QaWhat = 'compact' | 'compact-invalid' | 'tray';

export interface KeyValueBackend {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface DesktopBridge {
  appInfo(): Promise<AppInfo>;
  api<T = unknown>(req: ApiCallRequest): Promise<ApiCallResponse<T>>;
  auth: {
    login(args: { email: string; password: string; otpCode?: string }): Promise<CoreUser>;
    deviceRegister(args: { pin: string; otpCode?: string; name?: string }): Promise<unknown>;
    deviceLogin(args: { pin: string }): Promise<CoreUser>;
    logout(args: { reason: LogoutReason }): Promise<unknown>;
    sessionState(): Promise<SessionSnapshot>;
    lock(args: { reason: 'manual' }): Promise<unknown>;
    // The idle lock: minutes without activity before the core locks (0: never), and the warning before.
    lockConfigure(args: { idleMinutes: number; warnSeconds: number }): Promise<unknown>;
    pinChange(args: { oldPin: string; newPin: string }): Promise<unknown>;
    clearDevice(): Promise<unknown>;
    registration(): Promise<VaultRegistration | null>;
  };
  kv: KeyValueBackend;
  clipboard: {
    copy(text: string, options?: { clearAfterS?: number | null }): Promise<unknown>;
    read(): Promise<string | null>;
  };
  files: {
    exportText(name: string, content: string): Promise<boolean>;
    exportBytes(name: string, base64: string): Promise<boolean>;
    exportLogs(): Promise<boolean>;
  };
  shell: { openExternal(url: string): Promise<unknown> };
  notify: { show(notice: { title: string; body?: string | null }): Promise<unknown> };
  window: {
    showMain(): Promise<unknown>;
    setTrayLabels(labels: TrayLabels): Promise<unknown>;
    openReceiveCompact(args: CompactArgs): Promise<unknown>;
    setTraySnapshot(snapshot: TraySnapshot | null): Promise<unknown>;
  };
  update: {
    check(): Promise<UpdateInfo | null>;
    install(): Promise<unknown>;
    relaunch(): Promise<unknown>;
  };
  tray: {
    getSnapshot(): Promise<TraySnapshot | null>;
    action(action: TrayAction): Promise<unknown>;
  };
  qa: { ready(what: QaWhat): Promise<unknown> };
  on<T = unknown>(event: string, handler: (payload: T) => void): () => void;
  activityPing(): void;
}
