// The slices after auth and preferences, in store order.
import features from '../../data/features/featuresSlice';
import rates from '../../data/rates/ratesSlice';
import beneficiaries, { initialBeneficiariesState } from '../../data/beneficiaries/beneficiariesSlice';
import config from '../../data/config/configSlice';
import convert, { initialConvertState } from '../../data/convert/convertSlice';
import currency from '../../data/currency/currencySlice';
import devices, { initialDevicesState } from '../../data/devices/devicesSlice';
import earn, { initialEarnState } from '../../data/earn/earnSlice';
import profile, { initialProfileState } from '../../data/profile/profileSlice';
import transactions, { initialTransactionsState } from '../../data/transactions/transactionsSlice';
import twofa, { initialTwofaState } from '../../data/twofa/twofaSlice';
import wallet, { initialWalletState } from '../../data/wallet/walletSlice';
import trade, { initialTradeState } from '../../data/trade/tradeSlice';
import { withdrawReducer as withdraw, initialWithdrawState } from '../../features/withdraw';

export const sliceReducers = {
  features,
  rates,
  beneficiaries,
  config,
  convert,
  currency,
  devices,
  earn,
  profile,
  transactions,
  twofa,
  wallet,
  trade,
  withdraw,
};

// Slices that hold one account's data; they are reset when the signed-in account goes or changes.
export const accountSliceInitialStates = {
  beneficiaries: initialBeneficiariesState,
  convert: initialConvertState,
  devices: initialDevicesState,
  earn: initialEarnState,
  profile: initialProfileState,
  transactions: initialTransactionsState,
  twofa: initialTwofaState,
  wallet: initialWalletState,
  // The pair and the amount one user typed are theirs.
  trade: initialTradeState,
  withdraw: initialWithdrawState,
};
