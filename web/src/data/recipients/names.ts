// Beneficiary names: cleaning typed names, default names, and when a field holds a name query.
import { addressFamilyOf } from './families';
import { foldName } from './nameFold';
import { controlsToSpaces, stripInvisible } from './text';

export const BENEFICIARY_NAME_MAX = 60;

export function cleanBeneficiaryName(text: string | null | undefined): string {
  let s = String(text ?? '');
  try {
    s = s.normalize('NFC');
  } catch {
    // keep the text as it is
  }
  s = stripInvisible(s)
    // astral characters (emoji and the like) and lone surrogates
    .replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g, '')
    .replace(/[\uFE00-\uFE0F]/g, '');
  s = controlsToSpaces(s).replace(/[\u2028\u2029]/g, ' ');
  return s.replace(/\s+/g, ' ').trim().slice(0, BENEFICIARY_NAME_MAX).trim();
}

export function defaultBeneficiaryName(
  coinName: string,
  beneficiaries: ReadonlyArray<{ name?: unknown }>,
  baseText?: string | null,
): string {
  const base = String(baseText ?? '').trim() || `${coinName} Wallet`;
  const names = beneficiaries.map((b) => (typeof b.name === 'string' ? b.name : ''));
  // Taken also by a name that only looks the same.
  const taken = new Set(names.map(foldName));
  const n = names.filter((name) => name.startsWith(base)).length;
  let k = n === 0 ? 1 : n + 1;
  const candidate = () => (k === 1 ? base : `${base} ${k}`);
  while (taken.has(foldName(candidate()))) k += 1;
  return candidate();
}

export function isNameQuery(raw: string | null | undefined): boolean {
  const text = String(raw ?? '').trim();
  return text.length >= 2 && text.length <= 19 && !text.includes(':') && addressFamilyOf(text) === null;
}
