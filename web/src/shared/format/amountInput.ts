// The one reader of typed amounts (every amount field and the command palette) and the writer of
// the amounts the page puts into those fields. A text is read in the separators of the user's
// language or in the plain form that `plainAmount` writes, and anything else is refused: a sign,
// an exponent or a separator is never dropped into another amount.
import { useEffect, useState } from 'react';
import { normalizeDecimal } from './decimalMath';
import { formatLanguage } from './formatters';

export type AmountRefusal = 'sign' | 'format';

export type AmountReading = { kind: 'empty' } | { kind: 'ok'; value: string } | { kind: 'refused'; reason: AmountRefusal };

// The text key of a refusal, shown in the field that holds the text.
export const AMOUNT_REFUSAL_KEYS: Record<AmountRefusal, string> = {
  sign: 'validation.amount.sign',
  format: 'validation.amount.format',
};

interface InputForm {
  decimal: string;
  // The grouped integer part: a first group of 1-3 digits (not starting with 0) and groups of 3.
  grouped: RegExp;
  group: RegExp;
}

// Plain, no-break and narrow no-break spaces all group digits in Polish and Russian.
const SPACES = '[ \\u00A0\\u202F]';
const grouped = (separator: string) => new RegExp(`^[1-9]\\d{0,2}(?:${separator}\\d{3})+$`);

const FORMS: Record<string, InputForm> = {
  en: { decimal: '.', grouped: grouped(','), group: /,/g },
  tr: { decimal: ',', grouped: grouped('\\.'), group: /\./g },
  ru: { decimal: ',', grouped: grouped(SPACES), group: /[ \u00A0\u202F]/g },
  pl: { decimal: ',', grouped: grouped(SPACES), group: /[ \u00A0\u202F]/g },
};

const formOf = (lang?: string | null): InputForm => FORMS[formatLanguage(lang)] ?? FORMS.en!;

// What `plainAmount` writes, and the same while being typed ("5.", ".5").
const PLAIN = /^(?:\d+\.?\d*|\.\d+)$/;
const SIGN = /[+\-\u2212]/;
const EXPONENT = /\d[eE]|[eE]\d/;

const ok = (int: string, frac: string): AmountReading => ({ kind: 'ok', value: normalizeDecimal(`${int || '0'}.${frac || '0'}`) });

// Reads the language's own form: grouped or not, with its decimal separator.
function readLocal(text: string, form: InputForm): AmountReading | null {
  const at = text.lastIndexOf(form.decimal);
  const int = at < 0 ? text : text.slice(0, at);
  const frac = at < 0 ? '' : text.slice(at + 1);
  if (!/^\d*$/.test(frac) || (at >= 0 && text.indexOf(form.decimal) !== at)) return null;
  if (!int && !frac) return null;
  if (/^\d*$/.test(int)) return ok(int, frac);
  return form.grouped.test(int) ? ok(int.replace(form.group, ''), frac) : null;
}

export function readAmountInput(text: string | null | undefined, lang?: string | null): AmountReading {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return { kind: 'empty' };
  if (EXPONENT.test(trimmed)) return { kind: 'refused', reason: 'format' };
  if (SIGN.test(trimmed)) return { kind: 'refused', reason: 'sign' };
  const local = readLocal(trimmed, formOf(lang));
  if (local) return local;
  if (PLAIN.test(trimmed)) {
    const [int = '', frac = ''] = trimmed.split('.');
    return ok(int, frac);
  }
  return { kind: 'refused', reason: 'format' };
}

// The value of a text, or "" when it holds none (empty or refused).
export function amountInputValue(text: string | null | undefined, lang?: string | null): string {
  const reading = readAmountInput(text, lang);
  return reading.kind === 'ok' ? reading.value : '';
}

// A decimal the page puts into an amount field, in the language's form without grouping, so that
// the reader gives back the same value ("1.5" is "1,5" in Turkish, where "1.500" means 1500).
export function amountInputText(value: string | null | undefined, lang?: string | null): string {
  const text = String(value ?? '').trim();
  if (!text) return '';
  const plain = normalizeDecimal(text);
  return plain.replace('.', formOf(lang).decimal);
}

// An amount field over a value kept elsewhere (a store): the field keeps the text as typed and
// hands on its value ("" while it holds none); a value set from outside (MAX, a reset) is written
// into the field in the language's form.
export function useAmountField(value: string, onValue: (value: string) => void, lang?: string | null) {
  const [text, setText] = useState(() => amountInputText(value, lang));
  const reading = readAmountInput(text, lang);
  const held = reading.kind === 'ok' ? reading.value : '';
  const outside = value && value.trim() ? normalizeDecimal(value) : '';
  useEffect(() => {
    if (outside !== held) setText(amountInputText(outside, lang));
    // Only a change of the outside value rewrites the field.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [outside]);
  const onChange = (next: string) => {
    setText(next);
    const r = readAmountInput(next, lang);
    onValue(r.kind === 'ok' ? r.value : '');
  };
  return { text, onChange, refusal: reading.kind === 'refused' ? reading.reason : null };
}
