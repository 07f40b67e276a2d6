import { describe, expect, it } from 'vitest';
import { coinEntries, fixedEntries, intentEntry, paletteCoins, shownEntries } from './paletteEntries';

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
    expect(shownEntries(all, null, '  ').map((e) => e.id)).toEqual(fixedEntries(t, { hidden: false, dark: false }).map((e) => e.id));
    expect(shownEntries(all, null, 'send')).toHaveLength(9);
    const intent = intentEntry(t, 'send 5 usdt', ['usdt'], []);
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
      const hit = intentEntry(t, query, ['usdt'], book);
      expect(hit?.run).toEqual({ kind: 'go', to: '/send/usdt.trc20', search: { address: 'TADDR', amount: '100' } });
      expect(hit?.hint).toBe('withdraw.review.saved{"name":"Ayşe Yılmaz"}');
    }
    const miss = intentEntry(t, 'send usdt bob', ['usdt'], book);
    expect(miss?.run).toEqual({ kind: 'go', to: '/send/usdt', search: {} });
    expect(miss?.hint).toBe('withdraw.search.none');
    expect(intentEntry(t, 'receive btc', ['btc'], [])?.run).toEqual({ kind: 'go', to: '/receive/btc' });
  });
});
