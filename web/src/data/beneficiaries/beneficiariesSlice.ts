import { createAsyncThunk, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { apiClient, isApiRequestError } from '../../api/client';
import { isDroppedAnswerOf } from '../../shared/store/accountEpoch';
import { isTokenContract } from '../recipients/tokens';
import { stripInvisible } from '../recipients/text';
import { setLoadStatus, type LoadStatus } from '../../shared/store/loadStatus';

export interface Beneficiary {
  id: number | string;
  currency: string;
  name?: string;
  description?: string | null;
  state?: string;
  data?: unknown;
  [key: string]: unknown;
}

export interface BeneficiariesState {
  beneficiaries: Beneficiary[];
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  loading: boolean;
  error: string | null;
  lastUpdated: number | null;
  // Requests in flight; while there are any the status is 'loading'.
  busy: number;
  // The newest fetch per currency ("" for all): an older answer never overwrites a newer one.
  latestFetch: Record<string, string>;
  // Where the list of each currency stands ("" for all), by the newest fetch for it: a screen
  // that checks against one coin's entries reads the requests that serve that coin.
  fetchState: Record<string, BookFetchState>;
}

export type BookFetchState = 'loading' | 'ok' | 'error';

export const initialBeneficiariesState: BeneficiariesState = {
  beneficiaries: [],
  status: 'idle',
  loading: false,
  error: null,
  lastUpdated: null,
  busy: 0,
  latestFetch: {},
  fetchState: {},
};

// Where the list stands once no request holds it.
function restingStatus(state: BeneficiariesState): LoadStatus {
  if (state.error) return 'failed';
  return state.lastUpdated === null ? 'idle' : 'ready';
}

// Loading while any request is in flight, then at rest.
function settleStatus(state: BeneficiariesState): void {
  setLoadStatus(state, state.busy > 0 ? 'loading' : restingStatus(state));
}

const PATH = 'peatio/account/beneficiaries';
const MULTIPART = { 'Content-Type': 'multipart/form-data' };

function isBeneficiary(value: unknown): value is Beneficiary {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return (typeof v.id === 'number' || typeof v.id === 'string') && typeof v.currency === 'string';
}

const isEmptyAnswer = (data: unknown) => data === null || data === undefined || data === '';

// The first API error code, else the message, else the fallback.
function failureText(error: unknown, fallback: string, codeFirst: boolean): string {
  if (codeFirst && isApiRequestError(error) && error.apiErrorCodes?.[0]) return String(error.apiErrorCodes[0]);
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

const idPath = (id: Beneficiary['id'], action = '') => `${PATH}/${encodeURIComponent(String(id))}${action}`;

export interface FetchBeneficiariesArgs {
  currency?: string | null;
  state?: string | null;
}

export const fetchBeneficiaries = createAsyncThunk<Beneficiary[], FetchBeneficiariesArgs | undefined, { rejectValue: string }>(
  'beneficiaries/fetchBeneficiaries',
  async (args = {}, { rejectWithValue }) => {
    const params: Record<string, string> = {};
    if (args.currency) params.currency = args.currency;
    if (args.state) params.state = args.state;
    try {
      const { data } = await apiClient.get<unknown>(PATH, Object.keys(params).length ? { params } : undefined);
      if (isEmptyAnswer(data) || !Array.isArray(data)) return rejectWithValue('Failed to fetch beneficiaries');
      return data.filter(isBeneficiary);
    } catch (error) {
      return rejectWithValue(failureText(error, 'Failed to fetch beneficiaries', false));
    }
  },
);

export interface CreateBeneficiaryArgs {
  currency: string;
  name: string;
  description?: string | null;
  data: { address: string };
}

export const createBeneficiary = createAsyncThunk<Beneficiary, CreateBeneficiaryArgs, { rejectValue: string }>(
  'beneficiaries/createBeneficiary',
  async (args, { dispatch, rejectWithValue }) => {
    const address = stripInvisible(args.data.address).trim();
    // A token contract is never a wallet: refuse to save it whatever the caller checked.
    if (isTokenContract(address)) return rejectWithValue('withdraw.link.tokenContract');
    const body: Record<string, string> = { currency: args.currency, name: args.name };
    const description = args.description?.trim();
    if (description) body.description = description;
    body.data = JSON.stringify({ ...args.data, address });
    try {
      const { data } = await apiClient.post<unknown>(PATH, body, { headers: MULTIPART });
      if (!isBeneficiary(data)) return rejectWithValue('Failed to create beneficiary');
      void dispatch(fetchBeneficiaries({ currency: args.currency }));
      return data;
    } catch (error) {
      return rejectWithValue(failureText(error, 'Failed to create beneficiary', true));
    }
  },
);

export const activateBeneficiary = createAsyncThunk<unknown, { id: Beneficiary['id']; pin: string }, { rejectValue: string }>(
  'beneficiaries/activateBeneficiary',
  async ({ id, pin }, { dispatch, rejectWithValue }) => {
    try {
      const { data } = await apiClient.patch<unknown>(idPath(id, '/activate'), { pin }, { headers: MULTIPART });
      if (isEmptyAnswer(data)) return rejectWithValue('Failed to activate beneficiary');
      await dispatch(fetchBeneficiaries());
      return data;
    } catch (error) {
      return rejectWithValue(failureText(error, 'Failed to activate beneficiary', false));
    }
  },
);

export const resendBeneficiaryPin = createAsyncThunk<Beneficiary['id'], Beneficiary['id'], { rejectValue: string }>(
  'beneficiaries/resendBeneficiaryPin',
  async (id, { rejectWithValue }) => {
    try {
      await apiClient.patch(idPath(id, '/resend_pin'));
      return id;
    } catch (error) {
      return rejectWithValue(failureText(error, 'Failed to resend beneficiary pin', false));
    }
  },
);

export const deleteBeneficiary = createAsyncThunk<
  Beneficiary['id'],
  { id: Beneficiary['id']; currency?: string | null },
  { rejectValue: string }
>('beneficiaries/deleteBeneficiary', async ({ id, currency }, { dispatch, rejectWithValue }) => {
  try {
    await apiClient.delete(idPath(id));
  } catch (error) {
    return rejectWithValue(failureText(error, 'account.beneficiary.cant_delete', true));
  }
  await dispatch(fetchBeneficiaries(currency ? { currency } : {}));
  return id;
});

const fetchKey = (args: FetchBeneficiariesArgs | undefined) => (args?.currency ?? '').toLowerCase();

const beneficiariesSlice = createSlice({
  name: 'beneficiaries',
  initialState: initialBeneficiariesState,
  reducers: {
    setLoading(state, action: PayloadAction<boolean>) {
      if (action.payload) state.error = null;
      setLoadStatus(state, action.payload ? 'loading' : restingStatus(state));
    },
    mergeBeneficiaries(state, action: PayloadAction<{ currency?: string | null; items: Beneficiary[] }>) {
      const { currency, items } = action.payload;
      if (currency) {
        const wanted = currency.toLowerCase();
        const others = state.beneficiaries.filter((b) => String(b.currency).toLowerCase() !== wanted);
        state.beneficiaries = [...others, ...items];
      } else {
        state.beneficiaries = items;
      }
      state.error = null;
      state.lastUpdated = Date.now();
      settleStatus(state);
    },
    setError(state, action: PayloadAction<string>) {
      state.error = action.payload;
      settleStatus(state);
    },
  },
  extraReducers: (builder) => {
    const start = (state: BeneficiariesState) => {
      state.busy += 1;
      setLoadStatus(state, 'loading');
    };
    const settle = (state: BeneficiariesState) => {
      state.busy = Math.max(0, state.busy - 1);
      settleStatus(state);
    };
    const fail = (state: BeneficiariesState, message: string) => {
      state.error = message;
      settle(state);
    };
    builder
      .addCase(fetchBeneficiaries.pending, (state, action) => {
        start(state);
        const key = fetchKey(action.meta.arg);
        state.latestFetch[key] = action.meta.requestId;
        // A refresh of a list already answered keeps it: the entries held are a whole answer.
        if (state.fetchState[key] !== 'ok') state.fetchState[key] = 'loading';
      })
      .addCase(fetchBeneficiaries.fulfilled, (state, action) => {
        const key = fetchKey(action.meta.arg);
        if (state.latestFetch[key] === action.meta.requestId) {
          if (key) {
            state.beneficiaries = [...state.beneficiaries.filter((b) => String(b.currency).toLowerCase() !== key), ...action.payload];
          } else {
            state.beneficiaries = action.payload;
            // The whole list answers for every currency whose own request failed.
            for (const [k, v] of Object.entries(state.fetchState)) if (v === 'error') state.fetchState[k] = 'ok';
          }
          state.fetchState[key] = 'ok';
          state.error = null;
          state.lastUpdated = Date.now();
        }
        settle(state);
      })
      .addCase(fetchBeneficiaries.rejected, (state, action) => {
        const key = fetchKey(action.meta.arg);
        if (state.latestFetch[key] !== action.meta.requestId) return settle(state);
        state.fetchState[key] = 'error';
        fail(state, action.payload ?? 'Failed to fetch beneficiaries');
      })
      .addCase(createBeneficiary.pending, start)
      .addCase(createBeneficiary.fulfilled, settle)
      .addCase(createBeneficiary.rejected, (state, action) => fail(state, action.payload ?? 'Failed to create beneficiary'))
      .addCase(activateBeneficiary.pending, start)
      .addCase(activateBeneficiary.fulfilled, settle)
      .addCase(activateBeneficiary.rejected, (state, action) => fail(state, action.payload ?? 'Failed to activate beneficiary'))
      .addCase(resendBeneficiaryPin.pending, start)
      .addCase(resendBeneficiaryPin.fulfilled, settle)
      .addCase(resendBeneficiaryPin.rejected, (state, action) => fail(state, action.payload ?? 'Failed to resend beneficiary pin'))
      // An answer dropped after a lock or a change of account still gives its request back; the
      // list it was fetching counts as never asked.
      .addMatcher(isDroppedAnswerOf(fetchBeneficiaries), (state, action) => {
        for (const [key, id] of Object.entries(state.latestFetch)) if (id === action.payload.requestId) delete state.fetchState[key];
        settle(state);
      })
      .addMatcher(isDroppedAnswerOf(createBeneficiary, activateBeneficiary, resendBeneficiaryPin), settle);
  },
});

type WithBeneficiaries = { beneficiaries: BeneficiariesState };
export const selectBeneficiaries = (s: WithBeneficiaries) => s.beneficiaries.beneficiaries;
export const selectBeneficiariesLoading = (s: WithBeneficiaries) => s.beneficiaries.loading;
export const selectBeneficiariesError = (s: WithBeneficiaries) => s.beneficiaries.error;

// Where the entries of the given currencies stand: "error" when a request for one of them failed,
// "ok" once each of them is answered (by its own request or by the whole list), else "loading".
// Requests for other currencies never count.
export function selectBookStateFor(s: WithBeneficiaries, currencies: readonly string[]): BookFetchState {
  const states = s.beneficiaries.fetchState;
  const all = states[''];
  const each = [...new Set(currencies.map((c) => c.toLowerCase()))].map((c) => states[c] ?? (all === 'ok' ? 'ok' : undefined));
  if (each.includes('error')) return 'error';
  return each.every((st) => st === 'ok') ? 'ok' : 'loading';
}

export const beneficiariesActions = beneficiariesSlice.actions;
export default beneficiariesSlice.reducer;
