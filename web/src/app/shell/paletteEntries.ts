// The command palette's entries: fixed commands, three per coin, and the typed intent.
import type { IconName } from '../../shared/ui';
import type { CurrencyLike, CurrencyMap } from '../../data/wallet/amounts';
import { parsePaletteIntent } from './paletteIntent';
import { AREAS, areaLabel } from '../areas';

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

const PREFERRED = ['usdt', 'usdc', 'btc', 'eth', 'trx', 'sol'];

export function coinRank(code: string): number {
  const at = PREFERRED.indexOf(String(code).toLowerCase().split('.')[0] ?? '');
  return at < 0 ? PREFERRED.length : at;
}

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
    return [{ id: palette.id, label, icon: area.icon, ...(area.digit ? { kbd: area.digit } : {}), keywords: palette.keywords, run: go(area.to) }];
  });
  return [
    ...areas,
    {
      id: 'act:hide',
      label: t(opts.hidden ? 'desktop:shell.showBalances' : 'desktop:shell.hideBalances'),
      icon: opts.hidden ? 'eye' : 'eye-off',
      kbd: 'Shift+H',
      keywords: 'hide balances gizle maske',
      run: { kind: 'toggleHide' },
    },
    {
      id: 'act:theme',
      label: t('desktop:palette.toggleTheme'),
      icon: opts.dark ? 'sun' : 'moon',
      keywords: 'theme tema dark light koyu açık',
      run: { kind: 'toggleTheme' },
    },
    { id: 'act:lock', label: t('desktop:shell.lock'), icon: 'lock', kbd: 'L', keywords: 'lock kilitle', run: { kind: 'lock' } },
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
        keywords: `${id} ${name} varlık asset`,
        run: { kind: 'go', to: `/assets/${id}` },
      },
      { id: `send:${id}`, label: t('desktop:palette.sendCoin', { ticker }), icon: 'arrow-up-right', keywords: `send gönder ${id}`, run: { kind: 'go', to: `/send/${id}` } },
      {
        id: `recv:${id}`,
        label: t('desktop:palette.receiveCoin', { ticker }),
        icon: 'arrow-down-left',
        keywords: `receive al ${id}`,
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

export function intentEntry(t: T, query: string, coinIds: readonly string[], beneficiaries: readonly BeneficiaryLike[]): PaletteEntry | null {
  const intent = parsePaletteIntent(query, coinIds);
  if (!intent) return null;
  const ticker = intent.coin.toUpperCase();
  if (intent.kind === 'receive') {
    return {
      id: 'intent:receive',
      label: t('desktop:palette.receiveCoin', { ticker }),
      icon: 'zap',
      keywords: '',
      run: { kind: 'go', to: `/receive/${intent.coin}` },
    };
  }
  const wanted = intent.recipient;
  const match = wanted
    ? beneficiaries.find(
        (b) =>
          b.state === 'active' &&
          typeof b.currency === 'string' &&
          b.currency.split('.')[0] === intent.coin &&
          typeof b.name === 'string' &&
          b.name.toLowerCase().includes(wanted),
      )
    : undefined;
  const to = (match ? String(match.name) : (wanted ?? '')).replace(/\s+/g, ' ').trim();
  const label = t('desktop:palette.sendIntent', { amount: intent.amount ?? '', ticker, to }).replace(/\s+/g, ' ').trim();
  const hint = match ? t('withdraw.review.saved', { name: String(match.name) }) : wanted ? t('withdraw.search.none') : undefined;
  const search: Record<string, string> = {};
  const address = match ? beneficiaryAddress(match) : undefined;
  if (address !== undefined) search.address = address;
  if (intent.amount !== undefined) search.amount = intent.amount;
  const target = match && typeof match.currency === 'string' ? match.currency : intent.coin;
  return { id: 'intent:send', label, hint, icon: 'zap', keywords: '', run: { kind: 'go', to: `/send/${target}`, search } };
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

export function shownEntries(all: readonly PaletteEntry[], intent: PaletteEntry | null, query: string): PaletteEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return all.slice(0, FIXED_COUNT);
  const matches = all.filter((e) => haystackOf(e).includes(q));
  return intent ? [intent, ...matches.slice(0, 8)] : matches.slice(0, 9);
}
