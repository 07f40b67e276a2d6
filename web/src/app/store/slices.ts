// The slices after auth and preferences, in store order.
import features from '../../features/features/featuresSlice';
import rates from '../../features/rates/ratesSlice';
import beneficiaries, { initialBeneficiariesState } from '../../features/beneficiaries/beneficiariesSlice';
import config from '../../features/config/configSlice';
import convert, { initialConvertState } from '../../features/convert/convertSlice';
import currency from '../../features/currency/currencySlice';
import devices, { initialDevicesState } from '../../features/devices/devicesSlice';
import earn, { initialEarnState } from '../../features/earn/earnSlice';
import profile, { initialProfileState } from '../../features/profile/profileSlice';
import transactions, { initialTransactionsState } from '../../features/transactions/transactionsSlice';
import twofa, { initialTwofaState } from '../../features/twofa/twofaSlice';
import wallet, { initialWalletState } from '../../features/wallet/walletSlice';
import trade from '../../features/trade/tradeSlice';
import withdraw, { initialWithdrawState } from '../../features/withdraw/withdrawSlice';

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
  withdraw: initialWithdrawState,
};
