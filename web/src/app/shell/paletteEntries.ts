// The command palette's entries: fixed commands, three per coin, and the typed intent.
import type { IconName } from '../../shared/ui';
import type { CurrencyLike, CurrencyMap } from '../../data/wallet/amounts';
import { AMOUNT_REFUSAL_KEYS } from '../../shared/format/amountInput';
import { scaleOf } from '../../shared/format/decimalMath';
import { formatAmount } from '../../shared/format/formatters';
import { parsePaletteIntent } from './paletteIntent';
import { AREAS, areaLabel } from '../areas';
import { coinOf } from '../../shared/coins';
import { coinRank } from '../../data/wallet/coinOrder';

export interface PaletteEntry {
  id: string;
  label: string;
  icon?: IconName;
  coin?: string;
  hint?: string;
  kbd?: string;
  keywords: string;
  run: PaletteAction;
}

export type PaletteAction =
  | { kind: 'go'; to: string; search?: Record<string, string> }
  | { kind: 'toggleHide' }
  | { kind: 'toggleTheme' }
  | { kind: 'lock' };

export interface BeneficiaryLike {
  name?: unknown;
  currency?: unknown;
  state?: unknown;
  data?: unknown;
}

type T = (key: string, options?: Record<string, unknown>) => string;


export function paletteCoins(byId: CurrencyMap): CurrencyLike[] {
  const coins = Object.values(byId).filter(
    (c): c is CurrencyLike => !!c && typeof c.id === 'string' && !c.id.includes('.') && c.type !== 'fiat',
  );
  return coins.map((c, i) => ({ c, i })).sort((a, b) => coinRank(a.c.id) - coinRank(b.c.id) || a.i - b.i).map((x) => x.c);
}

export function fixedEntries(t: T, opts: { hidden: boolean; dark: boolean }): PaletteEntry[] {
  const go = (to: string): PaletteAction => ({ kind: 'go', to });
  const areas = AREAS.flatMap((area): PaletteEntry[] => {
    const { palette } = area;
    if (!palette) return [];
    const label = t(palette.label ?? areaLabel(area));
    return [{ id: palette.id, label, icon: area.icon, ...(area.digit ? { kbd: area.digit } : {}), keywords: t(`desktop:palette.keywords.${area.key}`), run: go(area.to) }];
  });
  return [
    ...areas,
    {
      id: 'act:hide',
      label: t(opts.hidden ? 'desktop:shell.showBalances' : 'desktop:shell.hideBalances'),
      icon: opts.hidden ? 'eye' : 'eye-off',
      kbd: 'Shift+H',
      keywords: t('desktop:palette.keywords.hideBalances'),
      run: { kind: 'toggleHide' },
    },
    {
      id: 'act:theme',
      label: t('desktop:palette.toggleTheme'),
      icon: opts.dark ? 'sun' : 'moon',
      keywords: t('desktop:palette.keywords.theme'),
      run: { kind: 'toggleTheme' },
    },
    { id: 'act:lock', label: t('desktop:shell.lock'), icon: 'lock', kbd: 'L', keywords: t('desktop:palette.keywords.lock'), run: { kind: 'lock' } },
  ];
}

export function coinEntries(t: T, coins: readonly CurrencyLike[]): PaletteEntry[] {
  const out: PaletteEntry[] = [];
  for (const coin of coins) {
    const id = coin.id;
    const ticker = id.toUpperCase();
    const name = typeof coin.name === 'string' && coin.name ? coin.name : ticker;
    out.push(
      {
        id: `coin:${id}`,
        label: `${name} · ${ticker}`,
        coin: id,
        hint: t('desktop:palette.openAsset'),
        keywords: `${id} ${name} ${t('desktop:palette.keywords.coin')}`,
        run: { kind: 'go', to: `/assets/${id}` },
      },
      { id: `send:${id}`, label: t('desktop:palette.sendCoin', { ticker }), icon: 'arrow-up-right', keywords: `${t('desktop:palette.keywords.sendCoin')} ${id}`, run: { kind: 'go', to: `/send/${id}` } },
      {
        id: `recv:${id}`,
        label: t('desktop:palette.receiveCoin', { ticker }),
        icon: 'arrow-down-left',
        keywords: `${t('desktop:palette.keywords.receiveCoin')} ${id}`,
        run: { kind: 'go', to: `/receive/${id}` },
      },
    );
  }
  return out;
}

function beneficiaryAddress(b: BeneficiaryLike): string | undefined {
  if (typeof b.data === 'string') return b.data;
  const inner = b.data && typeof b.data === 'object' ? (b.data as { address?: unknown }).address : undefined;
  return typeof inner === 'string' ? inner : undefined;
}

// How well a saved name answers the typed one: exactly, by its start, anywhere in it; null: not.
function nameRank(name: string, wanted: string): number | null {
  const n = name.toLowerCase().replace(/\s+/g, ' ').trim();
  if (n === wanted) return 0;
  if (n.startsWith(wanted)) return 1;
  return n.includes(wanted) ? 2 : null;
}

const TIES_SHOWN = 5;

// The saved entries of the coin that best answer the typed name: one, or several equally good.
export function recipientMatches<B extends BeneficiaryLike>(beneficiaries: readonly B[], coin: string, wanted: string): B[] {
  let best: number | null = null;
  let matches: B[] = [];
  for (const b of beneficiaries) {
    if (b.state !== 'active' || typeof b.currency !== 'string' || coinOf(b.currency) !== coin || typeof b.name !== 'string') continue;
    const rank = nameRank(b.name, wanted);
    if (rank === null || (best !== null && rank > best)) continue;
    if (best === null || rank < best) {
      best = rank;
      matches = [];
    }
    matches.push(b);
  }
  return matches;
}

const shortAddress = (address: string) => (address.length > 16 ? `${address.slice(0, 8)}…${address.slice(-6)}` : address);

// The typed intent: "receive btc"; "send 5 usdt to ann" with the one saved entry that answers the
// name best, or, when several answer it equally well, an entry that asks (it opens the send form
// without a recipient) followed by one entry per candidate.
export function intentEntries(
  t: T,
  query: string,
  coinIds: readonly string[],
  beneficiaries: readonly BeneficiaryLike[],
  lang?: string | null,
): PaletteEntry[] {
  const intent = parsePaletteIntent(query, coinIds, lang);
  if (!intent) return [];
  const ticker = intent.coin.toUpperCase();
  if (intent.kind === 'receive') {
    return [
      {
        id: 'intent:receive',
        label: t('desktop:palette.receiveCoin', { ticker }),
        icon: 'zap',
        keywords: '',
        run: { kind: 'go', to: `/receive/${intent.coin}` },
      },
    ];
  }
  const wanted = intent.recipient;
  const matches = wanted ? recipientMatches(beneficiaries, intent.coin, wanted) : [];
  const amount = intent.amount === undefined ? '' : formatAmount(intent.amount, scaleOf(intent.amount), { lang });
  const refusal = intent.amountRefused ? t(AMOUNT_REFUSAL_KEYS[intent.amountRefused]) : null;
  const labelTo = (to: string) => t('desktop:palette.sendIntent', { amount, ticker, to: to.replace(/\s+/g, ' ').trim() }).replace(/\s+/g, ' ').trim();
  const search = (address?: string): Record<string, string> => ({
    ...(address !== undefined ? { address } : {}),
    ...(intent.amount !== undefined ? { amount: intent.amount } : {}),
  });
  const withRefusal = (hint: string | undefined) => (refusal ? (hint ? `${refusal} · ${hint}` : refusal) : hint);
  const sendEntry = (id: string, to: string, hint: string | undefined, target: string, address?: string): PaletteEntry => ({
    id,
    label: labelTo(to),
    hint,
    icon: 'zap',
    keywords: '',
    run: { kind: 'go', to: `/send/${target}`, search: search(address) },
  });
  const savedHint = (b: BeneficiaryLike) => t('withdraw.review.saved', { name: String(b.name) });

  if (matches.length === 1) {
    const match = matches[0]!;
    return [sendEntry('intent:send', String(match.name), withRefusal(savedHint(match)), String(match.currency), beneficiaryAddress(match))];
  }
  if (matches.length > 1) {
    const currencies = new Set(matches.map((b) => String(b.currency)));
    const target = currencies.size === 1 ? [...currencies][0]! : intent.coin;
    return [
      sendEntry('intent:send', wanted ?? '', withRefusal(t('desktop:palette.pickRecipient', { n: matches.length })), target),
      ...matches.slice(0, TIES_SHOWN).map((b, i) => {
        const address = beneficiaryAddress(b);
        return sendEntry(`intent:send:${i}`, String(b.name), address ? `${savedHint(b)} · ${shortAddress(address)}` : savedHint(b), String(b.currency), address);
      }),
    ];
  }
  return [sendEntry('intent:send', wanted ?? '', withRefusal(wanted ? t('withdraw.search.none') : undefined), intent.coin)];
}

export const FIXED_COUNT = 11;

// What a query is looked up in, per entry, made once.
const haystacks = new WeakMap<PaletteEntry, string>();

function haystackOf(entry: PaletteEntry): string {
  let text = haystacks.get(entry);
  if (text === undefined) {
    text = `${entry.label} ${entry.keywords}`.toLowerCase();
    haystacks.set(entry, text);
  }
  return text;
}

const SHOWN = 9;

export function shownEntries(all: readonly PaletteEntry[], intents: readonly PaletteEntry[], query: string): PaletteEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return all.slice(0, FIXED_COUNT);
  const matches = all.filter((e) => haystackOf(e).includes(q));
  return [...intents, ...matches.slice(0, Math.max(0, SHOWN - intents.length))];
}
