import { beforeAll, describe, expect, it } from 'vitest';
import { parsePaletteIntent } from './paletteIntent';
import { apiErrorText } from '../../shared/apiErrorText';
import { i18n, registerDesktopTexts } from '../../shared/i18n';

const coins = ['btc', 'usdt', 'eth', 'trx'];

describe('parsePaletteIntent', () => {
  it.each([
    ['send 100 usdt to ayşe', { kind: 'send', coin: 'usdt', amount: '100', recipient: 'ayşe' }],
    ['wyślij 5 btc do jana', { kind: 'send', coin: 'btc', amount: '5', recipient: 'jana' }],
    ['send usdt to', { kind: 'send', coin: 'usdt', recipient: 'to' }],
    ['  SEND   1.5  BTC  ', { kind: 'send', coin: 'btc', amount: '1.5' }],
    // An amount is read in English here, or refused: never turned into another number.
    ['send 1,000 usdt', { kind: 'send', coin: 'usdt', amount: '1000' }],
    ['send 1,5 btc', { kind: 'send', coin: 'btc', amountRefused: 'format' }],
    ['send 12,34,567 usdt', { kind: 'send', coin: 'usdt', amountRefused: 'format' }],
    ['send 5e-4 btc', { kind: 'send', coin: 'btc', amountRefused: 'format' }],
    ['send -5 btc ann', { kind: 'send', coin: 'btc', amountRefused: 'sign', recipient: 'ann' }],
    ['send 1 000 usdt', { kind: 'send', coin: 'usdt', amountRefused: 'format' }],
    ['gönder eth', { kind: 'send', coin: 'eth' }],
    ['100 btc', { kind: 'send', coin: 'btc', amount: '100' }],
    ['usdt.trc20 yolla 5', { kind: 'send', coin: 'usdt.trc20', amount: '5' }],
    ['receive btc', { kind: 'receive', coin: 'btc' }],
    ['получить trx', { kind: 'receive', coin: 'trx' }],
    ['receive 5 btc', null],
    ['receive btc now', null],
    ['send 100 doge', null],
    ['btc', null],
    ['send send btc', { kind: 'send', coin: 'btc', recipient: 'send' }],
    ['send btc eth', { kind: 'send', coin: 'btc', recipient: 'eth' }],
    ['', null],
    ['   ', null],
  ])('%j', (text, expected) => {
    expect(parsePaletteIntent(text, coins, 'en')).toEqual(expected);
  });

  it.each([
    ['tr', 'gönder 1.000 usdt ayşe', '1000'],
    ['tr', 'gönder 1,5 btc', '1.5'],
    ['ru', 'отправить 1 000,5 usdt', '1000.5'],
    ['pl', 'wyślij 2 500 usdt do jana', '2500'],
  ])('reads the amount in %s: %j', (lang, text, amount) => {
    expect(parsePaletteIntent(text, coins, lang)).toMatchObject({ kind: 'send', amount });
  });
});

describe('apiErrorText', () => {
  beforeAll(async () => {
    await registerDesktopTexts();
    await i18n.changeLanguage('en-EN');
  });
  it.each([
    [undefined, 'Sign-in failed'],
    ['', 'Sign-in failed'],
    ['identity.session.invalid_params', 'Wrong email or password'],
    ['unknown.code, identity.session.invalid_otp', 'Invalid verification code'],
    ['Request timed out', 'The server did not respond in time — try again'],
    ['TLS handshake failed', "Couldn't reach the server — check your internet connection"],
    ['HTTP 503', 'The server is temporarily unavailable — try again shortly'],
    ['Bad Gateway', 'The server is temporarily unavailable — try again shortly'],
    ['code 5031', 'Sign-in failed'],
    ['something odd', 'Sign-in failed'],
  ])('%j', (value, expected) => {
    expect(apiErrorText(value, 'auth.login.loginFailed')).toBe(expected);
  });
});

describe('shell labels', async () => {
  const { modifierLabel } = await import('./keyboard');
  const { activeNavKey, maskEmail, unreadBadge } = await import('./AppShell');
  it.each([
    ['MacIntel', '⌘'],
    ['Linux x86_64', 'Ctrl'],
    ['Win32', 'Ctrl'],
    ['', 'Ctrl'],
  ])('the modifier for a %j keyboard is %s', (platform, label) => {
    expect(modifierLabel({ platform })).toBe(label);
  });
  it.each([
    ['Linux x86_64', '1', 'Ctrl+1', 'Shift+H'],
    ['MacIntel', 'K', '⌘K', '⇧H'],
  ])('a %j keyboard writes shortcuts its own way', async (platform, key, command, shift) => {
    const { paletteHintLabel, shortcutLabel } = await import('./keyboard');
    expect(shortcutLabel(key, 'command', { platform })).toBe(command);
    expect(paletteHintLabel('Shift+H', { platform })).toBe(shift);
    expect(paletteHintLabel('L', { platform })).toBe(shortcutLabel('L', 'command', { platform }));
    expect(paletteHintLabel('Esc', { platform })).toBe('Esc');
  });
  it.each([
    ['ayse@vorlo.test', 'a•••@vorlo.test'],
    ['a@b.c', 'a•••@b.c'],
    ['no-at-sign', 'no-at-sign'],
    [undefined, ''],
  ])('masks %j as %j', (email, masked) => {
    expect(maskEmail(email)).toBe(masked);
  });
  it.each([
    [0, null],
    [3, '3'],
    [9, '9'],
    [10, '9+'],
    [250, '9+'],
  ])('%i unread shows %j', (count, badge) => {
    expect(unreadBadge(count)).toBe(badge);
  });
  it.each([
    ['/home', 'home'],
    ['/send/btc', 'send'],
    ['/history/deposit%3Abtc%3Ax', 'history'],
    ['/address-book', 'addressBook'],
    ['/profile', 'profile'],
    ['/profile/preferences', 'profile'],
    ['/profile/delete-account', 'profile'],
    ['/about', 'profile'],
    ['/notifications', 'profile'],
    ['/aboutx', null],
    ['/profiles', null],
    ['/welcome', null],
  ])('on %s the sidebar highlights %j', (path, key) => {
    expect(activeNavKey(path)).toBe(key);
  });
});
