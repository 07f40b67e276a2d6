// What a recipient field holds: the address to use and what an accepted link carried.
import { floorTo, parseDecimal } from '../../shared/format/decimalMath';
import { parsePaymentLink, type PaymentLink } from './paymentLink';
import { stripInvisible } from './text';
import { coinOf } from '../../shared/coins';

export type RecipientSource = 'typed' | 'paste' | 'book' | 'recent' | 'param';

export interface LinkMeta {
  asset?: string;
  amount?: string;
  amountDropped?: true;
  tokenRecipient?: true;
  label?: string;
  link: string;
}

export interface RecipientField {
  // The address to check, save and send to: always stripped and trimmed. The input control keeps
  // the raw text the user is typing.
  text: string;
  meta: LinkMeta | null;
  parsed: PaymentLink;
}

export function isAcceptedLink(parsed: PaymentLink): boolean {
  return parsed.scheme !== 'plain' && !parsed.refusal;
}

export function readRecipientField(raw: string | null | undefined, _source: RecipientSource = 'typed'): RecipientField {
  const stripped = stripInvisible(raw).trim();
  const parsed = parsePaymentLink(stripped);
  if (!isAcceptedLink(parsed)) return { text: stripped, meta: null, parsed };
  const meta: LinkMeta = { link: stripped };
  if (parsed.asset) meta.asset = parsed.asset;
  if (parsed.amount) meta.amount = parsed.amount;
  if (parsed.amountDropped) meta.amountDropped = true;
  if (parsed.tokenRecipient) meta.tokenRecipient = true;
  if (parsed.label) meta.label = parsed.label;
  return { text: parsed.address, meta, parsed };
}

export function linkAmountFor(
  meta: LinkMeta | null | undefined,
  effId: string | null | undefined,
  precision: number,
): { amount?: string; dropped: boolean } {
  if (!meta?.amount || !effId) return { dropped: false };
  if (meta.asset && meta.asset !== coinOf(effId)) return { dropped: meta.asset === 'eth' };
  if (!parseDecimal(meta.amount)) return { dropped: true };
  const amount = floorTo(meta.amount, Math.max(0, Math.trunc(precision)));
  const value = parseDecimal(amount);
  if (!value || value.neg || (!value.int && !value.frac)) return { dropped: true };
  return { amount, dropped: false };
}
