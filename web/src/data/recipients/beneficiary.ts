// Reading the backend's beneficiary records.
import type { Beneficiary } from '../beneficiaries/beneficiariesSlice';

export type { Beneficiary };

// The address is `data` itself when it is a string, else its `address` member.
export function beneficiaryAddress(b: Pick<Beneficiary, 'data'> | null | undefined): string {
  const data = b?.data;
  if (typeof data === 'string') return data;
  if (data && typeof data === 'object' && typeof (data as { address?: unknown }).address === 'string') {
    return (data as { address: string }).address;
  }
  return '';
}

export const isActiveBeneficiary = (b: Beneficiary) => b.state === 'active';
export const isPendingBeneficiary = (b: Beneficiary) => b.state === 'pending';
export const beneficiaryName = (b: Beneficiary) => (typeof b.name === 'string' ? b.name : '');
