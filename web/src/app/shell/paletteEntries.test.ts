import { describe, expect, it } from 'vitest';
import { coinEntries, fixedEntries, intentEntries, paletteCoins, shownEntries } from './paletteEntries';

const t = (key: string, o?: Record<string, unknown>) => (o ? `${key}${JSON.stringify(o)}` : key);

describe('palette entries', () => {
  it('lists coins without network ids or fiat, preferred coins first', () => {
    const coins = paletteCoins({
      zed: { id: 'zed', type: 'coin' },
      btc: { id: 'btc', type: 'coin' },
      'usdt.trc20': { id: 'usdt.trc20', type: 'coin' },
      usd: { id: 'usd', type: 'fiat' },
      usdt: { id: 'usdt', type: 'coin' },
      gone: undefined,
    });
    expect(coins.map((c) => c.id)).toEqual(['usdt', 'btc', 'zed']);
  });

  it('shows the fixed entries for an empty query and at most nine matches otherwise', () => {
    const coins = Array.from({ length: 30 }, (_, i) => ({ id: `c${String.fromCharCode(97 + (i % 26))}${i}`, type: 'coin' }));
    const all = [...fixedEntries(t, { hidden: false, dark: false }), ...coinEntries(t, coins)];
    expect(shownEntries(all, [], '  ').map((e) => e.id)).toEqual(fixedEntries(t, { hidden: false, dark: false }).map((e) => e.id));
    expect(shownEntries(all, [], 'send')).toHaveLength(9);
    const intent = intentEntries(t, 'send 5 usdt', ['usdt'], []);
    const withIntent = shownEntries(all, intent, 'send');
    expect(withIntent).toHaveLength(9);
    expect(withIntent[0]?.id).toBe('intent:send');
  });

  it('matches a saved recipient by name for the send intent', () => {
    const book = [
      { name: 'Ayşe Old', currency: 'usdt.trc20', state: 'pending', data: { address: 'TPENDING' } },
      { name: 'Ayşe Yılmaz', currency: 'usdt.trc20', state: 'active', data: { address: 'TADDR' } },
    ];
    for (const query of ['send 100 usdt ayşe', 'send 100 usdt to ayşe']) {
      const [hit] = intentEntries(t, query, ['usdt'], book);
      expect(hit?.run).toEqual({ kind: 'go', to: '/send/usdt.trc20', search: { address: 'TADDR', amount: '100' } });
      expect(hit?.hint).toBe('withdraw.review.saved{"name":"Ayşe Yılmaz"}');
    }
    const [miss] = intentEntries(t, 'send usdt bob', ['usdt'], book);
    expect(miss?.run).toEqual({ kind: 'go', to: '/send/usdt', search: {} });
    expect(miss?.hint).toBe('withdraw.search.none');
    expect(intentEntries(t, 'receive btc', ['btc'], [])[0]?.run).toEqual({ kind: 'go', to: '/receive/btc' });
  });

  const saved = (name: string, address: string, currency = 'usdt.trc20') => ({ name, currency, state: 'active', data: { address } });
  const joanne = saved('Joanne', 'TJOANNE');

  it.each<[string, ReturnType<typeof saved>[], string]>([
    ['an exact name over one that contains it', [joanne, saved('Ann', 'TANN')], 'TANN'],
    ['a name that starts with it over one that contains it', [joanne, saved('Annabel', 'TANNABEL')], 'TANNABEL'],
    ['an exact name over one that starts with it', [saved('Anna', 'TANNA'), saved('ANN', 'TANN')], 'TANN'],
    ['a name that contains it when nothing better', [joanne], 'TJOANNE'],
  ])('picks %s', (_name, book, address) => {
    const entries = intentEntries(t, 'send 5 usdt to ann', ['usdt'], book);
    expect(entries).toHaveLength(1);
    expect(entries[0]?.run).toEqual({ kind: 'go', to: '/send/usdt.trc20', search: { address, amount: '5' } });
  });

  it('asks rather than picks between two equally good names', () => {
    const book = [saved('Ann Lee', 'TANNLEE'), joanne, saved('Ann Smith', '0xANNSMITH', 'usdt.erc20')];
    const [ask, ...choices] = intentEntries(t, 'send 5 usdt ann', ['usdt'], book);
    // Running the first entry picks nobody: the send form opens without a recipient.
    expect(ask?.run).toEqual({ kind: 'go', to: '/send/usdt', search: { amount: '5' } });
    expect(ask?.hint).toBe('desktop:palette.pickRecipient{"n":2}');
    expect(choices.map((e) => e.run)).toEqual([
      { kind: 'go', to: '/send/usdt.trc20', search: { address: 'TANNLEE', amount: '5' } },
      { kind: 'go', to: '/send/usdt.erc20', search: { address: '0xANNSMITH', amount: '5' } },
    ]);
    const all = coinEntries(t, [{ id: 'usdt', type: 'coin' }]);
    expect(shownEntries(all, [ask!, ...choices], 'send 5 usdt ann').map((e) => e.id)).toEqual(['intent:send', 'intent:send:0', 'intent:send:1']);
  });

  it('reads the amount in the user language and never sends a refused one', () => {
    const book = [saved('Ayşe', 'TAYSE')];
    expect(intentEntries(t, 'gönder 1.000 usdt ayşe', ['usdt'], book, 'tr')[0]?.run).toEqual({
      kind: 'go',
      to: '/send/usdt.trc20',
      search: { address: 'TAYSE', amount: '1000' },
    });
    const refused = intentEntries(t, 'send -5 usdt ayşe', ['usdt'], book, 'en')[0]!;
    expect(refused.run).toEqual({ kind: 'go', to: '/send/usdt.trc20', search: { address: 'TAYSE' } });
    expect(refused.hint).toContain('validation.amount.sign');
  });
});
