// Display formatting of amounts, fiat values, percentages and dates. Amounts are truncated on their
// decimal text, never rounded up; unreadable values give the dash.
import { i18n } from '../i18n';
import { fromScaled, parseDecimal, toScaled, type DecimalInput } from './decimalMath';

export const MASK = '••••';
export const NO_VALUE = '—';
export const MINUS = '−';
export const APPROX = '≈';
// Joins what must stay on one line: a number and its unit, the parts of a date and time.
export const NBSP = '\u00a0';

export const FIAT_SYMBOLS: Record<string, string> = { USD: '$', EUR: '€', TRY: '₺' };
export const FIAT_DECIMALS: Record<string, number> = { USD: 2, EUR: 2, TRY: 2 };

const SEPARATORS: Record<string, [thousands: string, decimal: string]> = {
  en: [',', '.'],
  tr: ['.', ','],
  ru: ['\u00a0', ','],
  pl: ['\u00a0', ','],
};

const DATE_LOCALES: Record<string, string> = { tr: 'tr-TR', ru: 'ru-RU', pl: 'pl-PL' };

export function formatLanguage(lang?: string | null): string {
  const tag = lang || i18n.language || 'en';
  return tag.split(/[-_]/, 1)[0]!.toLowerCase();
}

function separatorsOf(lang?: string | null): [string, string] {
  return SEPARATORS[formatLanguage(lang)] ?? SEPARATORS.en!;
}

function clampDecimals(decimals: unknown, fallback = 0): number {
  const d = typeof decimals === 'number' && Number.isFinite(decimals) ? Math.trunc(decimals) : fallback;
  return Math.min(1024, Math.max(0, d));
}

function group(int: string, separator: string): string {
  if (!separator || int.length <= 3) return int;
  return int.replace(/\B(?=(\d{3})+(?!\d))/g, separator);
}

const allZeros = (text: string) => !/[1-9]/.test(text);

// Truncates to exactly `decimals` fraction digits, pads with zeros and groups the integer part.
// An absent value is the plain "0", whatever the decimals.
export function formatNumber(value: DecimalInput, decimals = 0, thousandsSep = ',', decimalSep = '.'): string {
  if (value === undefined || value === null) return '0';
  const d = clampDecimals(decimals);
  const parsed = parseDecimal(value) ?? parseDecimal('0')!;
  const magnitude = (parsed.int || '0') + (parsed.frac ? `.${parsed.frac}` : '');
  const truncated = fromScaled(toScaled(magnitude, d, 'trunc'), d);
  const [int = '0', frac = ''] = truncated.split('.');
  const fraction = d > 0 ? decimalSep + frac.padEnd(d, '0') : '';
  const text = group(int, thousandsSep) + fraction;
  return parsed.neg && !allZeros(text) ? `-${text}` : text;
}

export function plainAmount(value: DecimalInput, decimals = 0): string {
  return formatNumber(value, decimals, '', '.');
}

// A number as it is; a text with its first "," read as the decimal point. Null when unreadable.
function readValue(value: unknown): { neg: boolean; magnitude: string } | null {
  let source: string;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    source = String(value);
  } else if (typeof value === 'string') {
    if (value.trim() === '') return null;
    source = value.replace(',', '.');
  } else if (typeof value === 'bigint') {
    source = value.toString();
  } else {
    return null;
  }
  const parsed = parseDecimal(source);
  if (!parsed) return null;
  return { neg: parsed.neg, magnitude: (parsed.int || '0') + (parsed.frac ? `.${parsed.frac}` : '') };
}

export interface AmountOptions {
  lang?: string | null;
  hide?: boolean;
  code?: string | null;
  trimZeros?: boolean;
  sign?: 'always' | 'auto';
}

export function formatAmount(value: unknown, decimals: number, options: AmountOptions = {}): string {
  const suffix = options.code ? `${NBSP}${options.code}` : '';
  if (options.hide) return MASK + suffix;
  const read = readValue(value);
  if (!read) return NO_VALUE;
  const [thousands, decimal] = separatorsOf(options.lang);
  let text = formatNumber(read.magnitude, clampDecimals(decimals), thousands, decimal);
  if (options.trimZeros && text.includes(decimal)) {
    text = text.replace(/0+$/, '');
    if (text.endsWith(decimal)) text = text.slice(0, -decimal.length);
  }
  const zero = allZeros(text);
  const sign = read.neg && !zero ? MINUS : options.sign === 'always' && !zero ? '+' : '';
  return sign + text + suffix;
}

export interface FiatOptions {
  lang?: string | null;
  hide?: boolean;
  decimals?: number;
  sign?: 'always' | 'auto';
  approx?: boolean;
}

export function fiatSymbol(code: string): string {
  return FIAT_SYMBOLS[code] ?? `${code} `;
}

export function formatFiat(value: unknown, code = 'USD', options: FiatOptions = {}): string {
  const symbol = fiatSymbol(code);
  if (options.hide) return symbol + MASK;
  const read = readValue(value);
  if (!read) return NO_VALUE;
  const [thousands, decimal] = separatorsOf(options.lang);
  const decimals = clampDecimals(options.decimals, FIAT_DECIMALS[code] ?? 2);
  const text = formatNumber(read.magnitude, decimals, thousands, decimal);
  const sign = read.neg ? (allZeros(text) ? '' : MINUS) : options.sign === 'always' ? '+' : '';
  return (options.approx ? `${APPROX} ` : '') + sign + symbol + text;
}

export interface PercentOptions {
  lang?: string | null;
  digits?: number;
  sign?: 'always' | 'auto';
}

export function formatPercent(value: unknown, options: PercentOptions = {}): string {
  const read = readValue(value);
  if (!read) return NO_VALUE;
  const lang = formatLanguage(options.lang);
  const [thousands, decimal] = separatorsOf(lang);
  const text = formatNumber(read.magnitude, clampDecimals(options.digits, 1), thousands, decimal);
  const zero = allZeros(text);
  const sign = zero ? '' : read.neg ? MINUS : options.sign === 'always' ? '+' : '';
  return lang === 'tr' ? `${sign}%${text}` : `${sign}${text}%`;
}

export type DateMode = 'time' | 'day' | 'dayYear' | 'dayGroup' | 'dayTime' | 'monthYear';

const DATE_OPTIONS: Record<string, Intl.DateTimeFormatOptions> = {
  time: { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' },
  day: { day: 'numeric', month: 'short' },
  dayYear: { day: 'numeric', month: 'short', year: 'numeric' },
  dayGroup: { day: 'numeric', month: 'long' },
  monthYear: { month: 'short', year: 'numeric' },
};

const two = (n: number) => String(n).padStart(2, '0');

// One formatter per locale and mode, made on first use: building one costs far more than using it.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function dateFormat(locale: string, mode: string): Intl.DateTimeFormat {
  const key = `${locale}|${mode}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, Object.hasOwn(DATE_OPTIONS, mode) ? DATE_OPTIONS[mode] : DATE_OPTIONS.monthYear);
    dateFormats.set(key, format);
  }
  return format;
}

// Any mode other than the named ones (none included) gives the month and year.
export function formatDate(value: unknown, mode?: DateMode | string | null, language?: string | null): string {
  if (value === null || value === undefined || value === '') return NO_VALUE;
  const date = value instanceof Date ? value : new Date(value as string | number);
  if (Number.isNaN(date.getTime())) return NO_VALUE;
  const locale = DATE_LOCALES[formatLanguage(language)] ?? 'en-US';
  // A date never breaks inside ("17 / gru 2026", "г." alone on a line): its spaces don't break.
  const joined = `${NBSP}·${NBSP}`;
  try {
    const format = (m: string) => dateFormat(locale, m).format(date).replace(/ /g, NBSP);
    if (mode === 'dayTime') return `${format('dayYear')}${joined}${format('time')}`;
    return format(typeof mode === 'string' ? mode : 'monthYear');
  } catch {
    const time = `${two(date.getHours())}:${two(date.getMinutes())}`;
    const day = `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;
    if (mode === 'time') return time;
    if (mode === 'dayTime') return `${day}${joined}${time}`;
    return day;
  }
}
