// Recipient checks shared by the send screens and the address book.
export { stripInvisible, normalizeAddress, sameAddress } from './text';
export {
  ADDRESS_PATTERNS,
  GENERIC_ADDRESS,
  COIN_FAMILIES,
  FAMILY_LABELS,
  addressFamilyOf,
  familiesFor,
  checkAddressForNetwork,
  type AddressFamily,
  type NetworkCheck,
} from './families';
export {
  ERC20_TOKENS,
  TRC20_TOKENS,
  SCHEME_NAMES,
  isTokenContract,
  parseLinkInteger,
  parsePaymentLink,
  schemeDisplayName,
  linkRefusalKey,
  linkRefusalVars,
  type PaymentLink,
  type LinkRefusal,
  type LinkScheme,
} from './paymentLink';
export { readRecipientField, linkAmountFor, isAcceptedLink, type LinkMeta, type RecipientField, type RecipientSource } from './field';
export { findLookalike, splitAddressDiff, LOOKALIKE_WARNING_KEYS, LOOKALIKE_KNOWN_KEYS, type RecipientCandidate, type Lookalike, type DiffSegment } from './lookalike';
export { BENEFICIARY_NAME_MAX, cleanBeneficiaryName, defaultBeneficiaryName, isNameQuery } from './names';
export { foldName, lookalikeName, loadNameTable, nameTableReady, useNameTable } from './nameFold';
export { beneficiaryAddress, beneficiaryName, isActiveBeneficiary, isPendingBeneficiary } from './beneficiary';
export {
  recipientVerdict,
  acknowledgementKey,
  type RecipientVerdict,
  type RecipientCheck,
  type RecipientInput,
  type NetworkOption,
  type RecentRecipient,
  type LoadState,
} from './verdict';
export { buildRecipientHistory, type RecipientTrust, type RecipientHistory } from './history';
export { useRecipientHistory, type RecipientHistoryView } from './useRecipientHistory';
