// The address book's pieces that other screens use.
export { NewBeneficiaryDialog, DESCRIPTION_MAX, type NewBeneficiaryDialogProps } from './dialogs/NewBeneficiaryDialog';
export {
  BeneficiaryActivationDialog,
  PIN_LENGTH,
  RESEND_COOLDOWN_MS,
  type BeneficiaryActivationDialogProps,
} from './dialogs/BeneficiaryActivationDialog';
export {
  fetchBeneficiaries,
  createBeneficiary,
  activateBeneficiary,
  resendBeneficiaryPin,
  deleteBeneficiary,
  selectBeneficiaries,
  selectBeneficiariesLoading,
  selectBeneficiariesError,
  selectBookStateFor,
  type Beneficiary,
} from '../../data/beneficiaries/beneficiariesSlice';
export { sendableCoins, withdrawNetworks, networkLabel, networkShortName, type WithdrawNetwork } from './coins';
