// The history as CSV text: every field quoted, amounts as plain numbers, text that a spreadsheet
// would run as a formula neutralised.
import type { TFunction } from 'i18next';
import type { ActivityItem } from './activityItems';
import { coinOf } from '../../shared/coins';

const PLAIN_DECIMAL = /^\d+(?:\.\d+)?$/;
const NUMBER_FIELD = /^-?\d+(?:\.\d+)?$/;
// A leading =, +, -, @, tab or carriage return makes a spreadsheet read the cell as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

const two = (n: number) => String(n).padStart(2, '0');

export function csvDate(at: number, valid: boolean): string {
  if (!valid || !Number.isFinite(at)) return '';
  const d = new Date(at);
  if (Number.isNaN(d.getTime())) return '';
  const day = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  return `${day} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// A raw amount as the CSV writes it: without its sign; a value that is not a plain decimal read as
// a number with exactly 8 decimals (truncated); unreadable ones empty. `negative` puts "-" in
// front of a non-zero value.
export function csvAmount(value: unknown, negative: boolean): string {
  let text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  text = text.replace(/^[+\-−]/, '');
  if (text === '') return '';
  if (!PLAIN_DECIMAL.test(text)) {
    const n = Math.abs(Number(text));
    if (!Number.isFinite(n) || n >= 1e21) return '';
    const full = n.toFixed(20);
    const [int, frac = ''] = full.split('.');
    text = `${int}.${frac.slice(0, 8).padEnd(8, '0')}`;
  }
  return negative && /[1-9]/.test(text) ? `-${text}` : text;
}

function csvFiat(value: number | undefined, negative: boolean): string {
  if (value === undefined || !Number.isFinite(value)) return '';
  const text = Math.abs(value).toFixed(2);
  return negative && /[1-9]/.test(text) ? `-${text}` : text;
}

function quote(field: string): string {
  return `"${field.replace(/"/g, '""')}"`;
}

// Text cells get a leading apostrophe when they would start a formula.
function textCell(value: unknown): string {
  const text = value === undefined || value === null ? '' : String(value);
  return quote(FORMULA_START.test(text) ? `'${text}` : text);
}

// Number cells are written only in the plain form built above.
function numberCell(text: string): string {
  return quote(NUMBER_FIELD.test(text) ? text : '');
}

function line(cells: { text?: unknown; number?: string }[]): string {
  return cells.map((c) => (c.number !== undefined ? numberCell(c.number) : textCell(c.text))).join(',');
}

export function buildHistoryCsv(items: readonly ActivityItem[], fiatCode: string, t: TFunction): string {
  const header = [
    t('txDetail.date'),
    t('history.csv.kind'),
    t('history.csv.coin'),
    t('txDetail.network'),
    t('history.csv.amount'),
    `${t('history.csv.fiat')} (${fiatCode})`,
    t('history.csv.status'),
    t('txDetail.txid'),
  ];
  const lines = [header.map(textCell).join(',')];
  for (const item of items) {
    const date = csvDate(item.at, item.dayKey !== '');
    const status = item.statusLabel ?? t('history.status.completed');
    if (item.conversion) {
      const c = item.conversion;
      const ref = c.transfer_key ?? '';
      lines.push(
        line([
          { text: date },
          { text: item.title },
          { text: coinOf(String(c.from ?? '')).toUpperCase() },
          { text: '' },
          { number: csvAmount(c.amount_in, true) },
          { number: csvFiat(item.fiatValue, true) },
          { text: status },
          { text: ref },
        ]),
        line([
          { text: date },
          { text: item.title },
          { text: coinOf(String(c.to ?? '')).toUpperCase() },
          { text: '' },
          { number: csvAmount(c.amount_out, false) },
          { number: csvFiat(item.fiatValue, false) },
          { text: status },
          { text: ref },
        ]),
      );
      continue;
    }
    const tx = item.tx ?? {};
    lines.push(
      line([
        { text: date },
        { text: item.title },
        { text: coinOf(item.currency).toUpperCase() },
        { text: item.network ?? '' },
        { number: csvAmount(tx.amount, item.kind === 'withdraw') },
        { number: csvFiat(item.fiatValue, false) },
        { text: status },
        { text: tx.txid || tx.blockchain_txid || '' },
      ]),
    );
  }
  return lines.join('\n');
}

export function csvFileName(now = new Date()): string {
  const day = `${now.getUTCFullYear()}-${two(now.getUTCMonth() + 1)}-${two(now.getUTCDate())}`;
  return `vorlo-wallet-history-${day}.csv`;
}
