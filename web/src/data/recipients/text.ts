// Character-level clean-up of recipient text and the comparison key of an address.

const INVISIBLE_RE = /[\u00AD\u200B-\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\uFEFF]/g;
const CONTROL_RE = /[\u0000-\u001F\u007F-\u009F]/g;

export function stripInvisible(text: string | null | undefined): string {
  if (text === null || text === undefined) return '';
  return String(text).replace(INVISIBLE_RE, '');
}

export function controlsToSpaces(text: string): string {
  return text.replace(CONTROL_RE, ' ');
}

// The key two addresses are compared by: hex and bech32 addresses are case-insensitive.
export function normalizeAddress(value: unknown): string {
  const text = stripInvisible(value === null || value === undefined ? '' : String(value)).trim();
  return /^(0x|bc1|ltc1)/i.test(text) ? text.toLowerCase() : text;
}

export function sameAddress(a: unknown, b: unknown): boolean {
  const key = normalizeAddress(a);
  return key !== '' && key === normalizeAddress(b);
}
