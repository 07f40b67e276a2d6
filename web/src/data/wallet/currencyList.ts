// The public currency list. The refresh set loads the currencies and the wallets at the same moment
// and both need this list: one request in flight serves every caller that asks meanwhile. The list
// is the same for every user, and a request that ended is never reused.
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { isCurrencyRecord, keepValid, type CurrencyRecord } from './records';

let inflight: Promise<CurrencyRecord[]> | null = null;

// The valid records of the answer; the array is shared by the callers, so none may change it.
export function loadCurrencyRecords(): Promise<readonly CurrencyRecord[]> {
  inflight ??= apiClient
    .get(API_ENDPOINTS.CURRENCIES)
    .then((r) => keepValid(r.data, isCurrencyRecord))
    .finally(() => {
      inflight = null;
    });
  return inflight;
}
