// @vitest-environment node
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { CODES as WITHDRAW_CODES } from '../../features/withdraw/errors';

type Bundle = { [key: string]: string | Bundle };

const here = dirname(fileURLToPath(import.meta.url));
const srcRoot = join(here, '..', '..');
const LANGUAGES = ['en-EN', 'tr-TR', 'pl-PL', 'ru-RU'] as const;
const NAMESPACES = ['translation', 'desktop'] as const;
type Namespace = (typeof NAMESPACES)[number];

const bundles: Record<string, Record<Namespace, Bundle>> = Object.fromEntries(
  LANGUAGES.map((lang) => [
    lang,
    Object.fromEntries(
      NAMESPACES.map((ns) => [
        ns,
        JSON.parse(readFileSync(join(here, 'locales', lang, `${ns}.json`), 'utf8')) as Bundle,
      ]),
    ) as Record<Namespace, Bundle>,
  ]),
);

// Texts per top-level group; both namespaces must hold exactly these groups.
const GROUP_SIZES: Record<Namespace, Record<string, number>> = {
  translation: {
    tabbar: 5, twofa: 26, home: 39, auth: 68, withdraw: 179, receive: 31, coin: 18, wallet: 33,
    profile: 24, account: 77, security: 77, biometric: 22, preferences: 38, history: 36,
    welcome: 5, common: 13, validation: 25, errors: 37, selectCurrency: 8, pin: 53,
    devices: 28, convert: 77, a11y: 16, states: 11, toast: 1, session: 7, earn: 125, share: 9,
    scanner: 10, result: 29, txDetail: 41, addressBook: 36, notifications: 32, push: 17,
    activate: 13, notFound: 3,
  },
  desktop: {
    app: 2, nav: 11, shell: 15, lock: 10, tray: 4, clipboard: 2, device: 8, home: 19,
    assets: 11, asset: 21, toast: 1, receive: 10, addressBook: 4, history: 3, send: 38,
    about: 23, prefs: 6, palette: 23, privacy: 1, deleteAccount: 4, compact: 4,
    trayPopover: 11, errors: 14, auth: 1, tx: 6, deeplink: 2,
  },
};

// Backend codes and their English texts, as the error screens show them.
const API_ERRORS: Record<Namespace, Record<string, string>> = {
  translation: {
    'email.taken': 'This email address is already in use',
    'identity.user.email_already_exists': 'This email address is already registered',
    'identity.user.invalid_credentials': 'Invalid email or password',
    'identity.password.weak': 'Password is too weak',
    'identity.session.invalid_otp': 'Invalid verification code',
    'identity.session.missing_otp': 'Verification code required',
    network_error: 'Connection error. Please check your internet connection.',
    unknown: 'An error occurred. Please try again.',
    'account.withdraw.invalid_otp': 'Invalid 2FA code',
    'account.withdraw.insufficient_balance': 'Insufficient balance',
    'account.withdraw.invalid_amount': 'Invalid send amount',
    'account.withdraw.not_permitted': 'Your account level does not allow sending yet',
    'account.withdraw.create_error': 'Transfer could not be created. Please try again.',
    'account.withdraw.too_long_note': 'A note can be at most 256 characters',
    'account.currency.withdrawal_disabled': 'Sending is temporarily disabled for this currency',
    'account.currency.doesnt_exist': 'Unknown currency',
    'account.beneficiary.duplicate_address': 'This address is already in your address book',
    'account.beneficiary.invalid_state_for_withdrawal': 'This address is not ready for sending',
    'account.beneficiary.doesnt_exist': 'Address not found',
    'account.beneficiary.failed_to_create': 'Address could not be saved',
    'account.beneficiary.too_long_name': 'A name can be at most 64 characters',
    'identity.session.device.invalid_params':
      'This device is not recognised. Please sign in with your password.',
    'identity.session.device.invalid_pin': 'Incorrect PIN.',
    'identity.session.device.revoked': 'PIN login is disabled on this device.',
    'identity.session.deleted': 'This account has been deleted.',
    'identity.session.device.invalid_pin_format': 'PIN must be 6 digits.',
    'identity.session.too_many_requests': 'Too many attempts. Please wait a moment.',
    'resource.device.limit_reached': 'Device limit reached. Remove a device first.',
    'resource.device.invalid_pin': 'Incorrect PIN.',
    'resource.device.invalid_pin_format': 'PIN must be 6 digits.',
    'resource.device.revoked': 'PIN login is disabled on this device.',
    'resource.device.otp_required': 'Turn on 2FA first to use quick sign-in.',
    'resource.device.missing_otp_code': 'Enter your 2FA code.',
    'resource.device.invalid_otp': '2FA code not accepted.',
    'resource.device.too_many_otp_attempts': 'Too many attempts. Try again in 5 minutes.',
    'resource.device.otp_unavailable': "2FA can't be checked right now. Try again shortly.",
    'totp.error': '2FA code not accepted. Wait for a new code and try again.',
  },
  desktop: {
    'identity.session.invalid_params': 'Wrong email or password',
    'identity.session.not_found': 'Session not found — sign in again',
    'identity.user.missing_email': 'Email is required',
    'identity.user.missing_password': 'Password is required',
    'identity.user.passwords_doesnt_match': "Passwords don't match",
    'email.invalid': 'Invalid email address',
    'email.taken': 'This email is already registered — try signing in',
    'password.weak': 'Password is not strong enough',
    'password.requirements':
      'Password rules not met: 8+ characters, uppercase, number, special character',
    'identity.session.invalid_captcha_format': 'Captcha verification rejected',
    'identity.user.active_or_doesnt_exist': 'This account is already active or does not exist',
  },
};

function leaves(bundle: Bundle, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(bundle)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.set(path, value);
    else for (const [k, v] of leaves(value, path)) out.set(k, v);
  }
  return out;
}

// The nested path first; when that fails, a key of the reached object whose remainder holds dots.
function lookup(bundle: Bundle, key: string): string | Bundle | undefined {
  const parts = key.split('.');
  let node: string | Bundle | undefined = bundle;
  for (let i = 0; i < parts.length; i += 1) {
    if (node === undefined || typeof node === 'string') return undefined;
    const rest = parts.slice(i).join('.');
    if (i < parts.length - 1 && typeof node[rest] === 'string') return node[rest];
    node = node[parts[i]];
  }
  return node;
}

function splitNamespace(key: string): [Namespace, string] {
  return key.startsWith('desktop:') ? ['desktop', key.slice('desktop:'.length)] : ['translation', key];
}

const placeholders = (text: string) =>
  [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'locales' ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('text bundles', () => {
  const english = Object.fromEntries(NAMESPACES.map((ns) => [ns, leaves(bundles['en-EN'][ns])])) as Record<
    Namespace,
    Map<string, string>
  >;

  it.each(NAMESPACES)('%s: every language has the same keys, non-empty texts and the same placeholders', (ns) => {
    for (const lang of LANGUAGES) {
      const texts = leaves(bundles[lang][ns]);
      expect([...texts.keys()].sort(), `${lang} ${ns}`).toEqual([...english[ns].keys()].sort());
      for (const [key, text] of texts) {
        expect(text.trim(), `${lang} ${ns}:${key}`).not.toBe('');
        expect(placeholders(text), `${lang} ${ns}:${key}`).toEqual(placeholders(english[ns].get(key)!));
      }
    }
  });

  // Wording a fluent reader corrected: a phrase that must not appear in any text of the language.
  const MISREADINGS: [language: string, phrase: RegExp, why: string][] = [
    ['tr-TR', /^Al$|(?<!\p{L})alım(?!\p{L})|(?<!geri) al$/iu, '"al"/"alım" reads as buying; receiving is "yatır"/"yatırma"'],
    ['tr-TR', /\bgeçerli oturum/iu, '"geçerli" is "valid"; the session in use is "şu anki"'],
    ['pl-PL', /^Niepowodzenie$/u, 'a status is an adjective or a verb, not the noun "failure"'],
    ['pl-PL', /\S\s+Histori[iaęą](?!\p{L})/u, 'the history screen is not a proper name mid-sentence'],
    ['ru-RU', /ради безопасности/iu, 'the official register is "в целях безопасности"'],
    ['ru-RU', /^Ожидают$/u, 'a section heading is a noun phrase: "Ожидающие"'],
  ];

  it('wording a fluent reader corrected stays corrected', () => {
    const found: string[] = [];
    for (const [lang, phrase, why] of MISREADINGS) {
      for (const ns of NAMESPACES) {
        for (const [key, text] of leaves(bundles[lang][ns])) {
          if (phrase.test(text)) found.push(`${lang} ${ns}:${key} "${text}": ${why}`);
        }
      }
    }
    // The authenticator row's statuses agree with its masculine title.
    const security = (bundles['ru-RU'].translation.security as Bundle).twofa as Bundle;
    for (const key of ['active', 'subOn', 'subOff']) {
      if (/на(?!\p{L})/u.test(String(security[key]))) found.push(`ru-RU security.twofa.${key} "${security[key]}": agrees with "Аутентификатор"`);
    }
    expect(found).toEqual([]);
  });

  it.each(NAMESPACES)('%s: the groups and their sizes are as the page expects', (ns) => {
    const sizes: Record<string, number> = {};
    for (const key of english[ns].keys()) {
      const group = key.split('.')[0];
      sizes[group] = (sizes[group] ?? 0) + 1;
    }
    expect(sizes).toEqual(GROUP_SIZES[ns]);
  });

  it.each(NAMESPACES)('%s: every backend code resolves under errors.api in every language', (ns) => {
    for (const [code, text] of Object.entries(API_ERRORS[ns])) {
      expect(lookup(bundles['en-EN'][ns], `errors.api.${code}`), code).toBe(text);
      for (const lang of LANGUAGES) {
        expect(typeof lookup(bundles[lang][ns], `errors.api.${code}`), `${lang} ${code}`).toBe('string');
      }
    }
    // A code is one key holding a text, never a nested path.
    for (const lang of LANGUAGES) {
      const api = (bundles[lang][ns].errors as Bundle).api as Bundle;
      const nested = Object.keys(api).filter((key) => typeof api[key] !== 'string');
      expect(nested, lang).toEqual([]);
    }
  });

  // Backend error codes that the page compares in code; they look like keys but are not texts.
  const BACKEND_CODES_IN_CODE = new Set<string>([
    'push.device_unverified',
    'push.invalid_device',
    'account.beneficiary.cant_delete',
    ...Object.values(WITHDRAW_CODES),
  ]);

  it('every text key named in the page source resolves in every language', () => {
    const groups = {
      translation: new Set(Object.keys(GROUP_SIZES.translation)),
      desktop: new Set(Object.keys(GROUP_SIZES.desktop)),
    };
    // Quoted literals that look like text keys: t('a.b'), labels in tables, fallback keys.
    const literal = /(['"`])((?:desktop:)?[A-Za-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+)\1/g;
    const unresolved: string[] = [];
    for (const file of sourceFiles(srcRoot)) {
      for (const match of readFileSync(file, 'utf8').matchAll(literal)) {
        const [ns, key] = splitNamespace(match[2]);
        if (!groups[ns].has(key.split('.')[0])) continue;
        if (BACKEND_CODES_IN_CODE.has(match[2])) continue;
        for (const lang of LANGUAGES) {
          if (lookup(bundles[lang][ns], key) === undefined) {
            unresolved.push(`${lang} ${match[2]} (${file.slice(srcRoot.length + 1)})`);
          }
        }
      }
    }
    expect(unresolved).toEqual([]);
  });
});
