// The amount and currency-map helpers of the app wiring, under the names the wallet screens use.
import type { RootState } from '../../app/store';
import { selectCurrencyMap, type CurrencyLike, type CurrencyMap } from '../../app/wiring/amounts';

export {
  fiatValue,
  finiteOrZero,
  indexById,
  priceOf,
  selectCurrencyMap,
  selectDisplayFx,
  walletAmount,
  walletTotal,
  type AmountPair,
  type CurrencyMap,
  type WalletLike,
} from '../../app/wiring/amounts';

export type CurrencyEntry = CurrencyLike;

// The currency map of a currency list, as the store's selector builds it.
export function buildCurrencyMap(currencies: readonly CurrencyEntry[]): CurrencyMap {
  return selectCurrencyMap({ currency: { currencies } } as unknown as RootState);
}
