// The address book's list: its entries sorted and searched, and how an entry is labelled.
import { beneficiaryAddress, beneficiaryName } from '../../../data/recipients';
import type { CurrencyRecord } from '../../../data/wallet/records';
import type { Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { networkShortName } from '../coins';
import { coinOf } from '../../../shared/coins';

export function shortAddress(address: string): string {
  return address.length > 18 ? `${address.slice(0, 8)}…${address.slice(-6)}` : address;
}

// The shown entries of a list, each sorted by name, with the text a search looks in; made once
// per list, so that a key typed in the search only filters.
interface Sorted {
  active: Beneficiary[];
  pending: Beneficiary[];
  haystack: Map<Beneficiary, string[]>;
}

const sortedBooks = new WeakMap<readonly Beneficiary[], Sorted>();
const byNameCollator = new Intl.Collator();

function sortedBook(list: readonly Beneficiary[]): Sorted {
  let sorted = sortedBooks.get(list);
  if (!sorted) {
    const shown = list.filter((b) => b.state === 'active' || b.state === 'pending');
    const names = new Map(shown.map((b) => [b, beneficiaryName(b)]));
    const byName = (a: Beneficiary, b: Beneficiary) => byNameCollator.compare(names.get(a)!, names.get(b)!);
    sorted = {
      active: shown.filter((b) => b.state === 'active').sort(byName),
      pending: shown.filter((b) => b.state === 'pending').sort(byName),
      haystack: new Map(shown.map((b) => [b, [names.get(b)!, beneficiaryAddress(b), String(b.currency)].map((x) => x.toLowerCase())])),
    };
    sortedBooks.set(list, sorted);
  }
  return sorted;
}

export function filterBook(list: readonly Beneficiary[], search: string): { active: Beneficiary[]; pending: Beneficiary[] } {
  const { active, pending, haystack } = sortedBook(list);
  const needle = search.trim().toLowerCase();
  if (!needle) return { active, pending };
  const keep = (b: Beneficiary) => haystack.get(b)!.some((part) => part.includes(needle));
  return { active: active.filter(keep), pending: pending.filter(keep) };
}

// The ticker, and the network's short name when the coin has several networks.
export function beneficiarySubtitle(b: Beneficiary, coin: CurrencyRecord | undefined): string {
  const parent = coinOf(b.currency);
  const ticker = parent.toUpperCase();
  const networks = coin?.networks ?? [];
  if (networks.length < 2) return ticker;
  const wanted = String(b.currency).toLowerCase();
  const match = networks.find((n) => {
    const id = typeof n?.network_currency?.id === 'string' ? n.network_currency.id.toLowerCase() : parent;
    return id === wanted;
  });
  const name = typeof match?.name === 'string' ? match.name : '';
  if (!name) return ticker;
  return `${ticker} · ${networkShortName(name, typeof match?.long_name === 'string' ? match.long_name : null)}`;
}
