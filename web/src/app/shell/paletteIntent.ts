// Reads "send 100 usdt to ayşe" or "receive btc" typed into the command palette.
import { readAmountInput, type AmountRefusal } from '../../shared/format/amountInput';
import { coinOf } from '../../shared/coins';

// `amount` is a plain decimal read in the user's language; `amountRefused` says why a typed amount
// was not read (the intent then carries none).
export type PaletteIntent =
  | { kind: 'receive'; coin: string }
  | { kind: 'send'; coin: string; amount?: string; amountRefused?: AmountRefusal; recipient?: string };

const SEND_VERBS = new Set(['gönder', 'gonder', 'send', 'отправить', 'отправь', 'wyślij', 'wyslij', 'yolla']);
const RECEIVE_VERBS = new Set(['al', 'receive', 'получить', 'odbierz', 'deposit', 'yatır', 'yatir']);
// "to" before the recipient's name ("send 100 usdt to ayşe", "wyślij 5 btc do jana").
const RECIPIENT_CONNECTORS = new Set(['to', 'do']);
const COIN_WORD = /^[a-z]{2,6}(\.[a-z0-9]{2,8})?$/i;
// Words that are meant as an amount, readable or not ("1.000", "1,5", "-5", "5e-4"). Digit groups
// that follow one ("1 000") belong to it.
const AMOUNT_WORD = /^[+\-\u2212]?[.,]?\d[\d.,]*(?:[eE][+\-\u2212]?\d*)?$/;
const DIGIT_GROUP = /^\d{3}(?:[.,]\d*)?$/;

export function parsePaletteIntent(text: string, coinIds: readonly string[], lang?: string | null): PaletteIntent | null {
  const normal = String(text ?? '').trim().toLowerCase().replace(/\s+/g, ' ');
  if (!normal) return null;
  const coins = new Set(coinIds.map((id) => String(id).toLowerCase()));
  let verb: 'send' | 'receive' | null = null;
  let typed: string | undefined;
  let coin: string | undefined;
  const rest: string[] = [];
  const words = normal.split(' ');
  for (let i = 0; i < words.length; i += 1) {
    const word = words[i]!;
    if (verb === null && SEND_VERBS.has(word)) verb = 'send';
    else if (verb === null && RECEIVE_VERBS.has(word)) verb = 'receive';
    else if (typed === undefined && AMOUNT_WORD.test(word)) {
      typed = word;
      while (i + 1 < words.length && DIGIT_GROUP.test(words[i + 1]!)) typed += ` ${words[(i += 1)]}`;
    } else if (coin === undefined && COIN_WORD.test(word) && coins.has(coinOf(word))) coin = word;
    else rest.push(word);
  }
  if (coin === undefined) return null;
  if (verb === 'receive') return typed !== undefined || rest.length > 0 ? null : { kind: 'receive', coin };
  if (verb === 'send' || (verb === null && typed !== undefined)) {
    const reading = typed === undefined ? null : readAmountInput(typed, lang);
    const intent: PaletteIntent = { kind: 'send', coin };
    if (reading?.kind === 'ok') intent.amount = reading.value;
    else if (reading?.kind === 'refused') intent.amountRefused = reading.reason;
    const name = rest.length > 1 && RECIPIENT_CONNECTORS.has(rest[0] ?? '') ? rest.slice(1) : rest;
    if (name.length > 0) intent.recipient = name.join(' ');
    return intent;
  }
  return null;
}
