// Reads "send 100 usdt to ayşe" or "receive btc" typed into the command palette.
export type PaletteIntent =
  | { kind: 'receive'; coin: string }
  | { kind: 'send'; coin: string; amount?: string; recipient?: string };

const SEND_VERBS = new Set(['gönder', 'gonder', 'send', 'отправить', 'отправь', 'wyślij', 'wyslij', 'yolla']);
const RECEIVE_VERBS = new Set(['al', 'receive', 'получить', 'odbierz', 'deposit', 'yatır', 'yatir']);
// "to" before the recipient's name ("send 100 usdt to ayşe", "wyślij 5 btc do jana").
const RECIPIENT_CONNECTORS = new Set(['to', 'do']);
const COIN_WORD = /^[a-z]{2,6}(\.[a-z0-9]{2,8})?$/i;
const AMOUNT_WORD = /^\d+([.,]\d+)?$/;

export function parsePaletteIntent(text: string, coinIds: readonly string[]): PaletteIntent | null {
  const normal = String(text ?? '').trim().toLowerCase().replace(/\s+/g, ' ');
  if (!normal) return null;
  const coins = new Set(coinIds.map((id) => String(id).toLowerCase()));
  let verb: 'send' | 'receive' | null = null;
  let amount: string | undefined;
  let coin: string | undefined;
  const rest: string[] = [];
  for (const word of normal.split(' ')) {
    if (verb === null && SEND_VERBS.has(word)) verb = 'send';
    else if (verb === null && RECEIVE_VERBS.has(word)) verb = 'receive';
    else if (amount === undefined && AMOUNT_WORD.test(word)) amount = word.replace(',', '.');
    else if (coin === undefined && COIN_WORD.test(word) && coins.has(word.split('.')[0] ?? '')) coin = word;
    else rest.push(word);
  }
  if (coin === undefined) return null;
  if (verb === 'receive') return amount !== undefined || rest.length > 0 ? null : { kind: 'receive', coin };
  if (verb === 'send' || (verb === null && amount !== undefined)) {
    const intent: PaletteIntent = { kind: 'send', coin, amount };
    const name = rest.length > 1 && RECIPIENT_CONNECTORS.has(rest[0] ?? '') ? rest.slice(1) : rest;
    if (name.length > 0) intent.recipient = name.join(' ');
    return intent;
  }
  return null;
}
