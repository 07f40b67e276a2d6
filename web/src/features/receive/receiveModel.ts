// What the receive screen offers: the receivable coins and the texts of a network.
import type { CurrencyEntry, CurrencyMap } from '../../data/wallet/amounts';
import { coinRank } from '../../data/wallet/coinOrder';
import { networkOptions, type NetworkOption } from '../../data/wallet/networks';

export function receivableCoins(byId: CurrencyMap): CurrencyEntry[] {
  return Object.values(byId)
    .filter((c): c is CurrencyEntry => Boolean(c) && !c!.id.includes('.') && c!.type !== 'fiat')
    .filter((c) => networkOptions(c, byId).some((o) => o.enabled))
    .sort((a, b) => coinRank(a.id) - coinRank(b.id) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

// "vorlo-usdt-trc-20-qr.png": coin and network short name in lower case, anything unusual as "-".
export function qrFileName(coin: string, option: NetworkOption | null): string {
  const clean = (text: string) => text.toLowerCase().replace(/[^a-z0-9.-]+/g, '-');
  const network = option?.short ? clean(option.short) : 'net';
  return `vorlo-${clean(coin)}-${network}-qr.png`;
}
