import { createAsyncThunk, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { before, sameData } from '../../shared/sameData';
import { apiClient, isApiRequestError } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import {
  isBalanceRecord,
  isDepositAddress,
  keepValid,
  normalizeCurrency,
  type BalanceRecord,
  type CurrencyNetwork,
  type DepositAddress,
  type NormalizedCurrency,
} from './records';
import { loadCurrencyRecords } from './currencyList';
import { setLoadStatus, startLoad, type LoadStatus } from '../../shared/store/loadStatus';

export interface WalletNetworkCurrency {
  id: string;
  currency: string;
  fee: unknown;
  fixed: unknown;
  iconUrl: unknown;
  deposit_address: DepositAddress | null;
  balance: string;
  locked: string;
  [key: string]: unknown;
}

export interface Wallet {
  currency: string;
  balance: string;
  locked: string;
  deposit_address?: DepositAddress | null;
  name: string;
  networks: (CurrencyNetwork & { network_currency?: WalletNetworkCurrency | null })[];
  fee: unknown;
  type: 'coin' | 'fiat';
  fixed: number;
  iconUrl: string;
  minWithdrawAmount: unknown;
  deposit_enabled?: boolean;
  withdrawal_enabled?: boolean;
}

export type BalanceMap = Record<string, { balance: string; locked: string }>;

// A balance the stream pushed, and when it arrived (ms).
export interface PushedBalance {
  balance: string;
  locked: string;
  at: number;
}

export interface WalletState {
  wallets: Wallet[];
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  loading: boolean;
  error: string | null;
  lastUpdated: number | null;
  balancesUnknown: boolean;
  // The latest push per currency id: a wallets answer asked for before it is older than it.
  pushed: Record<string, PushedBalance>;
  // The request order (fetchWallets' `seq`) of the answer the wallets were last taken from.
  answeredSeq: number;
}

export const initialWalletState: WalletState = {
  wallets: [],
  status: 'idle',
  loading: false,
  error: null,
  lastUpdated: null,
  balancesUnknown: false,
  pushed: {},
  answeredSeq: 0,
};

const ZERO = '0.0';

export function buildWallets(currencies: NormalizedCurrency[], balances: BalanceRecord[]): Wallet[] {
  const rows = new Map(balances.map((row) => [row.currency, row]));
  return currencies.map((c) => {
    const row = rows.get(c.id);
    const networks = c.networks.map((network) => {
      const nc = network.network_currency;
      if (typeof nc !== 'object' || nc === null) return network as Wallet['networks'][number];
      const own = rows.get(nc.id);
      return {
        ...network,
        network_currency: {
          ...nc,
          currency: nc.id,
          fee: nc.withdraw_fee,
          fixed: nc.precision,
          iconUrl: nc.icon_url,
          deposit_address: own?.deposit_address ?? null,
          balance: own?.balance ?? ZERO,
          locked: own?.locked ?? ZERO,
        },
      };
    });
    const wallet: Wallet = {
      currency: c.id,
      balance: row?.balance ?? ZERO,
      locked: row?.locked ?? ZERO,
      name: c.name,
      networks,
      fee: c.withdraw_fee,
      type: c.type,
      fixed: c.precision,
      iconUrl: c.icon_url,
      minWithdrawAmount: c.min_withdraw_amount,
      deposit_enabled: c.deposit_enabled,
      withdrawal_enabled: c.withdrawal_enabled,
    };
    if (row && row.deposit_address !== undefined) wallet.deposit_address = row.deposit_address;
    return wallet;
  });
}

// Every wallets request in the order it was asked: an answer asked earlier never replaces one
// asked later, in whatever order they arrive.
let walletAsks = 0;

type WalletsAnswer = { wallets: Wallet[]; balancesUnknown: boolean; askedAt: number };

async function askWallets(): Promise<WalletsAnswer | { failed: string }> {
  const askedAt = Date.now();
  const [balancesResult, currenciesResult] = await Promise.allSettled([
    apiClient.get(API_ENDPOINTS.BALANCES).then((r) => keepValid(r.data, isBalanceRecord)),
    loadCurrencyRecords(),
  ]);
  let balances: BalanceRecord[] = [];
  let balancesUnknown = false;
  if (balancesResult.status === 'fulfilled') balances = balancesResult.value;
  else {
    console.error('Failed to fetch balances:', balancesResult.reason);
    balancesUnknown = true;
  }
  if (currenciesResult.status === 'rejected') {
    console.error('Failed to fetch currencies:', currenciesResult.reason);
    return { failed: 'Failed to fetch currencies data' };
  }
  return { wallets: buildWallets(currenciesResult.value.map(normalizeCurrency), balances), balancesUnknown, askedAt };
}

const pushedSince = (state: unknown, askedAt: number) =>
  Object.values((state as { wallet?: { pushed?: Record<string, PushedBalance> } }).wallet?.pushed ?? {}).some((push) => push.at > askedAt);

// `askedAt`: when the balances were asked for (ms); the answer tells the balances of no later time.
// `seq` (the answer's meta): the order it was asked in.
export const fetchWallets = createAsyncThunk<
  WalletsAnswer,
  { again?: boolean } | void,
  { rejectValue: string; fulfilledMeta: { seq: number }; rejectedMeta: { seq: number } }
>('wallet/fetchWallets', async (arg, { rejectWithValue, fulfillWithValue, getState, dispatch }) => {
  // Taken before the first await: the order the requests were asked in.
  const seq = ++walletAsks;
  try {
    const answer = await askWallets();
    if ('failed' in answer) return rejectWithValue(answer.failed, { seq });
    // A push that arrived while the answer was on its way may be older or newer than it: the
    // stream does not say, so the push is kept for now and the balances are asked once more,
    // after it: that answer is newer than the push.
    if (!arg?.again && !answer.balancesUnknown && pushedSince(getState(), answer.askedAt)) setTimeout(() => void dispatch(fetchWallets({ again: true })), 0);
    return fulfillWithValue(answer, { seq });
  } catch (error) {
    console.error('Failed to fetch wallet data:', error);
    const code = isApiRequestError(error) ? error.code : undefined;
    if (code === 'ECONNABORTED' || code === 'NETWORK_ERROR') console.error('Network error detected, consider implementing retry logic');
    return rejectWithValue((error instanceof Error && error.message) || 'Failed to fetch wallet data', { seq });
  }
});

export const generateDepositAddress = createAsyncThunk<DepositAddress, { currency: string }, { rejectValue: string }>(
  'wallet/generateDepositAddress',
  async ({ currency }, { rejectWithValue }) => {
    try {
      const { data } = await apiClient.get(`${API_ENDPOINTS.DEPOSIT_ADDRESS}/${currency}`);
      if (!isDepositAddress(data)) return rejectWithValue('Invalid deposit address response');
      return data;
    } catch (error) {
      return rejectWithValue((error instanceof Error && error.message) || 'Failed to generate deposit address');
    }
  },
);

// Places an address on the wallet of that currency, else on the first network currency of that id.
export function setDepositAddressOn(wallets: Wallet[], id: string, address: DepositAddress): void {
  const wallet = wallets.find((w) => w.currency === id);
  if (wallet) {
    wallet.deposit_address = address;
    return;
  }
  for (const w of wallets) {
    for (const network of w.networks) {
      const nc = network.network_currency;
      if (nc && (nc.id === id || nc.currency === id)) {
        nc.deposit_address = address;
        return;
      }
    }
  }
}

// Balances are held per currency: a wallet's own, and each of its network currencies'.
function applyBalances(wallets: Wallet[], balances: BalanceMap): void {
  const nextOf = (id: string) => (Object.prototype.hasOwnProperty.call(balances, id) ? balances[id] : undefined);
  for (const wallet of wallets) {
    const next = nextOf(wallet.currency);
    if (next) {
      wallet.balance = next.balance;
      wallet.locked = next.locked;
    }
    for (const network of Array.isArray(wallet.networks) ? wallet.networks : []) {
      const nc = network.network_currency;
      const own = nc && typeof nc.id === 'string' ? nextOf(nc.id) : undefined;
      if (!nc || !own) continue;
      nc.balance = own.balance;
      nc.locked = own.locked;
    }
  }
}

// The pushes that arrived after a request was made: newer than anything its answer can tell.
function pushedAfter(pushed: Record<string, PushedBalance> | undefined, askedAt: number): BalanceMap {
  const newer: BalanceMap = {};
  for (const [id, push] of Object.entries(pushed ?? {})) {
    if (push.at > askedAt) newer[id] = { balance: push.balance, locked: push.locked };
  }
  return newer;
}

const walletSlice = createSlice({
  name: 'wallet',
  initialState: initialWalletState,
  reducers: {
    // A push from the stream; `at`: when it arrived.
    updateBalances: {
      reducer(state, action: PayloadAction<BalanceMap, string, { at: number }>) {
        applyBalances(state.wallets, action.payload);
        state.pushed ??= {};
        for (const [id, next] of Object.entries(action.payload)) state.pushed[id] = { ...next, at: action.meta.at };
        state.lastUpdated = Date.now();
      },
      prepare: (balances: BalanceMap, at: number = Date.now()) => ({ payload: balances, meta: { at } }),
    },
    updateDepositAddress(state, action: PayloadAction<{ address: string | null; currencies: string[] }>) {
      const { address, currencies } = action.payload;
      for (const id of currencies) setDepositAddressOn(state.wallets, id, { address, state: 'active', currencies });
      state.lastUpdated = Date.now();
    },
  },
  extraReducers: (builder) => {
    builder
      .addCase(fetchWallets.pending, (state) => {
        startLoad(state, { refresh: true });
        state.error = null;
      })
      .addCase(fetchWallets.fulfilled, (state, action) => {
        // Asked before the answer the wallets show: older than it, whenever it arrives.
        if (action.meta.seq < (state.answeredSeq ?? 0)) return;
        state.answeredSeq = action.meta.seq;
        setLoadStatus(state, 'ready');
        const { wallets, balancesUnknown, askedAt } = action.payload;
        if (balancesUnknown && state.wallets.length > 0 && !state.balancesUnknown) {
          setLoadStatus(state, 'failed');
          state.error = 'balances_unavailable';
          return;
        }
        if (!sameData(before(state.wallets), wallets)) state.wallets = wallets as typeof state.wallets;
        // A push that arrived while the request was on its way is newer than its answer.
        applyBalances(state.wallets, pushedAfter(state.pushed, askedAt));
        state.balancesUnknown = balancesUnknown;
        state.error = null;
        if (!balancesUnknown) state.lastUpdated = Date.now();
      })
      .addCase(fetchWallets.rejected, (state, action) => {
        if ((action.meta.seq ?? Infinity) < (state.answeredSeq ?? 0)) return;
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? action.error.message ?? 'Failed to fetch wallet data';
      })
      .addCase(generateDepositAddress.fulfilled, (state, action) => {
        const { address, state: addrState, currencies } = action.payload;
        const value: DepositAddress = { address, state: addrState, currencies };
        const ids = [action.meta.arg.currency, ...currencies.filter((id) => id !== action.meta.arg.currency)];
        for (const id of ids) setDepositAddressOn(state.wallets, id, value);
        state.lastUpdated = Date.now();
      });
  },
});

export const { updateBalances, updateDepositAddress } = walletSlice.actions;
export default walletSlice.reducer;
