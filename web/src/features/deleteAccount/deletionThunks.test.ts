import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { createDesktopBridge } from '../../bridge/desktopBridge';
import { setBridge } from '../../bridge/registry';
import { createFakeIpc, installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { setDeletionUncertainAt } from '../../data/auth/authSlice';
import { backendClock } from '../../api/backendClock';
import { checkDeletion, collectDeletionData, deleteAccount, resolvePendingDeletion } from './deletionThunks';

type Req = { method: string; path: string; query?: Record<string, unknown>; body?: { json?: unknown } };
type Answer = (req: Req) => unknown;

let ipc: FakeIpc;
let routes: Record<string, Answer[]>;

const http = (status: number, codes: string[], data?: unknown) => () => {
  throw { kind: 'http', status, codes, data: data ?? { errors: codes } };
};
const timeout = () => {
  throw { kind: 'timeout', codes: [] };
};
const ok = (data: unknown) => () => ({ status: 200, headers: {}, data });

beforeEach(() => {
  routes = {};
  ipc = createFakeIpc({
    api_call: (args) => {
      const req = args.req as Req;
      const queue = routes[`${req.method} ${req.path}`];
      if (!queue || queue.length === 0) throw new Error(`unexpected ${req.method} ${req.path}`);
      return (queue.length > 1 ? queue.shift()! : queue[0]!)(req);
    },
    auth_logout: () => null,
    vault_clear_device: () => null,
  });
  installFakeIpc(ipc);
  setBridge(createDesktopBridge());
});

const on = (key: string, ...answers: Answer[]) => (routes[key] = answers);
const DELETE = 'DELETE /barong/resource/users/me';
const PROBE = 'GET /barong/resource/users/me';
const commands = () => ipc.calls.map(([c, a]) => (c === 'auth_logout' ? `${c}:${String(a.reason)}` : c)).filter((c) => c !== 'api_call');

async function attempt(store = createAppStore()) {
  const result = await store.dispatch(deleteAccount({ password: 'pw', otpCode: ' 123456 ', waivedDust: [{ currency: 'usdt', balance: '0.1', usd: '0.1' }] }));
  return { store, result, payload: result.payload as { outcome: string; serverBlockers?: unknown[] } | undefined };
}

describe('collectDeletionData', () => {
  it('pages through 1,003 rows and gives up on five full pages', async () => {
    const page = (n: number) => Array.from({ length: n }, () => ({ currency: 'btc', balance: '0', locked: '0' }));
    const seen: [string, unknown][] = [];
    const input = await collectDeletionData(async (path, params) => {
      seen.push([path, params]);
      if (path.includes('balances')) return page(params!.page === 1 ? 1000 : 3);
      if (path.includes('transactions')) return page(1000);
      return { positions: [] };
    });
    expect(input.balances).toHaveLength(1003);
    expect(input.transactions).toBeNull();
    expect(input.earnPositions).toEqual([]);
    expect(seen).toContainEqual(['/peatio/account/balances', { nonzero: 'true', limit: 1000, page: 2 }]);
    expect(seen.filter(([p]) => p === '/peatio/account/transactions')).toHaveLength(5);
  });

  it('reads a failed page, a non-list page or 100 earn positions as unknown', async () => {
    const input = await collectDeletionData(async (path, params) => {
      if (path.includes('balances')) throw new Error('down');
      if (path.includes('transactions')) return params!.page === 1 ? { rows: [] } : [];
      return { positions: Array.from({ length: 100 }, () => ({ state: 'active' })) };
    });
    expect(input).toEqual({ balances: null, transactions: null, earnPositions: null });
  });
});

describe('checkDeletion', () => {
  // A withdrawal prepared five minutes ago on the backend's clock is still on its way, however far
  // this computer's clock is from the backend's.
  it.each([
    ['an hour behind', -3_600_000],
    ['an hour ahead', 3_600_000],
  ])("reads a prepared withdrawal's age on the backend's clock, %s", async (_, offset) => {
    backendClock.reset();
    ipc.backendOffsetMs = offset;
    const prepared = { type: 'withdraw', state: 'prepared', updated_at: new Date(Date.now() + offset - 300_000).toISOString() };
    on('GET /peatio/account/balances', ok([]));
    on('GET /peatio/account/transactions', ok([prepared]));
    on('GET /applogic/earn/positions', ok({ positions: [] }));
    expect((await checkDeletion()).blockers).toEqual(['pending']);
  });
});

describe('auth/deleteAccount', () => {
  it('sends exactly what the user confirmed and ends the session as deleted', async () => {
    on(DELETE, ok({}));
    const { store, result } = await attempt();
    expect(result.meta.requestStatus).toBe('fulfilled');
    const req = ipc.calls.find(([c]) => c === 'api_call')![1].req as Req & { skipAuthLogout: boolean };
    expect(req.body?.json).toEqual({ password: 'pw', otp_code: '123456', waived_dust: [{ currency: 'usdt', balance: '0.1' }] });
    expect(req.skipAuthLogout).toBe(true);
    expect(commands()).toEqual(['vault_clear_device', 'auth_logout:account_deleted']);
    expect(store.getState().auth).toMatchObject({ deletingAccount: false, deletionUncertainAt: null });
  });

  it.each([
    ['a 504 the probe shows was a deletion', [http(504, [])], [http(401, ['authz.user_not_active'])], 'deleted', false],
    ['a timeout with the account still there', [timeout], [ok({ uid: 'U1' })], 'network', true],
    ['a timeout the probe cannot settle', [timeout], [timeout], 'uncertain', true],
    ['a 503 closure outage', [http(503, ['resource.user.closure_unavailable'])], [], 'unavailable', false],
    ['a plain 401', [http(401, ['authz.invalid_session'])], [], 'sessionExpired', false],
    ['a 401 of an inactive user', [http(401, ['authz.user_not_active'])], [], 'deleted', false],
    ['a wrong password', [http(422, ['resource.user.invalid_password'])], [], 'invalidPassword', false],
    ['a wrong code', [http(422, ['resource.user.invalid_otp'])], [], 'invalidOtp', false],
    ['a missing code', [http(422, ['resource.user.empty_otp_code'])], [], 'otpRequired', false],
    ['a refused dust list', [http(422, ['resource.user.invalid_waived_dust'])], [], 'invalidWaivedDust', false],
    ['too many codes', [http(429, ['resource.user.too_many_otp_attempts'])], [], 'otpRateLimited', false],
    ['an unknown 422', [http(422, ['resource.user.other'])], [], 'unknown', false],
    ['a 404', [http(404, [])], [], 'unknown', false],
  ])('%s', async (_name, deleteAnswers, probeAnswers, outcome, marked) => {
    on(DELETE, ...deleteAnswers);
    if (probeAnswers.length) on(PROBE, ...probeAnswers);
    const { store, result, payload } = await attempt();
    if (outcome === 'deleted') {
      expect(result.meta.requestStatus).toBe('fulfilled');
      expect(commands()).toContain('auth_logout:account_deleted');
    } else {
      expect(payload?.outcome).toBe(outcome);
      expect(commands()).not.toContain('vault_clear_device');
    }
    expect(store.getState().auth.deletionUncertainAt !== null).toBe(marked);
    expect(store.getState().auth.deletingAccount).toBe(false);
  });

  it('hands the backend blockers back and signs an expired session out of the core', async () => {
    on(DELETE, http(422, ['resource.user.closure_blocked'], { errors: ['resource.user.closure_blocked'], blockers: [{ code: 'balance', currencies: ['btc'] }, 'junk'] }));
    expect((await attempt()).payload).toEqual({ outcome: 'serverBlocked', serverBlockers: [{ code: 'balance', currencies: ['btc'] }] });
    ipc.calls.length = 0;
    on(DELETE, http(401, ['authz.invalid_session']));
    await attempt();
    expect(commands()).toEqual(['auth_logout:session_expired']);
  });

  it('keeps the uncertain mark through a rate-limited retry and clears it on a clear answer', async () => {
    const store = createAppStore();
    on(DELETE, timeout);
    on(PROBE, timeout);
    await attempt(store);
    const mark = store.getState().auth.deletionUncertainAt;
    expect(mark).not.toBeNull();
    on(DELETE, http(429, []));
    await attempt(store);
    expect(store.getState().auth.deletionUncertainAt).toBe(mark);
    on(DELETE, http(422, ['resource.user.invalid_password']));
    await attempt(store);
    expect(store.getState().auth.deletionUncertainAt).toBeNull();
  });

  it('after an unanswered attempt takes "invalid session" as deleted only when the probe proves it', async () => {
    const store = createAppStore();
    store.dispatch(setDeletionUncertainAt(Date.now() - 60_000));
    on(DELETE, http(401, ['authz.invalid_session']));
    on(PROBE, http(401, ['authz.invalid_session']));
    const first = await attempt(store);
    expect(first.payload?.outcome).toBe('sessionExpired');
    expect(store.getState().auth.deletionUncertainAt).not.toBeNull();
    on(PROBE, http(401, ['authz.user_not_active']));
    const second = await attempt(store);
    expect(second.result.meta.requestStatus).toBe('fulfilled');
  });
});

describe('auth/resolvePendingDeletion', () => {
  it.each([
    [null, [], 'none'],
    [-11 * 60_000, [], 'none'],
    [-60_000, [http(401, ['authz.user_not_active'])], 'deleted'],
    [-60_000, [http(401, ['authz.invalid_session'])], 'uncertain'],
    [-60_000, [ok({ uid: 'U1' })], 'alive'],
  ])('mark %s', async (offset, probe, expected) => {
    const store = createAppStore();
    if (offset !== null) store.dispatch(setDeletionUncertainAt(Date.now() + offset));
    if (probe.length) on(PROBE, ...probe);
    expect((await store.dispatch(resolvePendingDeletion())).payload).toBe(expected);
    if (expected === 'alive') expect(store.getState().auth.deletionUncertainAt).toBeNull();
    if (expected === 'deleted') expect(commands()).toEqual(['vault_clear_device', 'auth_logout:account_deleted']);
  });
});
