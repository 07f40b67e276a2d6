import { describe, expect, it } from 'vitest';
import { createAppStore } from '../store';
import { applySessionState } from '../../data/auth/authSlice';
import { withdrawActions } from '../../features/withdraw/withdrawSlice';
import { chooseStrip, selectMoneyInDoubt } from './StatusStrip';

const t = (key: string) => key;
const idle = { phase: 'idle' } as const;

describe('the status strip while money is in doubt', () => {
  it.each([
    [false, 'desktop:shell.serviceDown'],
    // A send or conversion whose outcome is unknown has its own note: no strip says to try again.
    [true, 'desktop:shell.serviceDownQuiet'],
  ])('service down, money in doubt %s: %s', (doubt, text) => {
    expect(chooseStrip(t, { online: true, service: 'down' }, idle, doubt)?.text).toBe(text);
  });

  it('is in doubt while the signed-in user has an unresolved send', () => {
    const store = createAppStore();
    store.dispatch(applySessionState({ status: 'active', uid: 'U1', email: 'u1@vorlo.test', deviceRegistered: true, bioUnlock: false }));
    expect(selectMoneyInDoubt(store.getState())).toBe(false);
    const record = { uid: 'U1', key: 'k', attempt: 'a', reuseKey: true, currency: 'usdt', address: 'T', gross: '5', note: '', beneficiary: null, createdHere: false, newName: '', baseline: null, at: 0, serverAt: null, serverLastAt: null, sending: false };
    store.dispatch(withdrawActions.unresolvedLoaded({ uid: 'U1', records: [record] }));
    expect(selectMoneyInDoubt(store.getState())).toBe(true);
    store.dispatch(withdrawActions.unresolvedLoaded({ uid: 'U2', records: [record] }));
    expect(selectMoneyInDoubt(store.getState())).toBe(false);
  });
});
