// Search-parameter sanitisers of the routes that take parameters. Whatever arrives in the address
// (a deep link, a hand-made URL) is reduced to bounded strings before a screen sees it. Every
// declared key is present in the result (undefined when refused): the router merges the result over
// the raw query, so leaving a key out would let its raw value through.
export const SEARCH_TEXT_MAX = 512;

type Raw = Record<string, unknown>;

function cut(value: unknown): string | undefined {
  return typeof value === 'string' ? value.slice(0, SEARCH_TEXT_MAX) : undefined;
}

function pickTexts<K extends string>(raw: Raw, keys: readonly K[]): Partial<Record<K, string>> {
  const out: Partial<Record<K, string>> = {};
  for (const key of keys) out[key] = cut(raw[key]);
  return out;
}

export interface ConfirmationSearch {
  confirmation_token: string;
}

export function confirmationSearch(raw: Raw): ConfirmationSearch {
  const token = raw.confirmation_token;
  return { confirmation_token: typeof token === 'string' ? token : '' };
}

export interface SendSearch {
  address?: string;
  amount?: string;
}

const AMOUNT_PATTERN = /^\d+(\.\d+)?$/;

export function sendSearch(raw: Raw): SendSearch {
  // A number-looking value may arrive as a number when a caller navigates with one.
  const amount = typeof raw.amount === 'number' && Number.isFinite(raw.amount) ? String(raw.amount) : raw.amount;
  const ok = typeof amount === 'string' && amount.length <= SEARCH_TEXT_MAX && AMOUNT_PATTERN.test(amount);
  return { address: cut(raw.address), amount: ok ? amount : undefined };
}

export const SEND_RESULT_KEYS = [
  'amount',
  'gross',
  'fee',
  'reviewed',
  'network',
  'address',
  'name',
  'note',
  'saved',
  'id',
  'currency',
  'createdAt',
  'status',
  'earlier',
] as const;
export type SendResultSearch = Partial<Record<(typeof SEND_RESULT_KEYS)[number], string>>;

export function sendResultSearch(raw: Raw): SendResultSearch {
  return pickTexts(raw, SEND_RESULT_KEYS);
}

export const CONVERT_RESULT_KEYS = ['sent', 'received', 'rate', 'status'] as const;
export type ConvertResultSearch = Partial<Record<(typeof CONVERT_RESULT_KEYS)[number], string>>;

export function convertResultSearch(raw: Raw): ConvertResultSearch {
  return pickTexts(raw, CONVERT_RESULT_KEYS);
}
