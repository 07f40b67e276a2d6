// Links of the application's own scheme, handed over by the core.
export type DeepLink = { kind: 'confirmation'; token: string } | { kind: 'route'; to: string };

const TOKEN_PATTERN = /^[A-Za-z0-9_-]{8,256}$/;
const OPEN_ROUTES = new Set(['/home', '/assets', '/receive', '/send', '/history', '/address-book', '/profile']);

export function parseDeepLink(url: string): DeepLink | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== 'vorlowallet:') return null;
  const host = parsed.hostname.toLowerCase();
  const path = parsed.pathname.replace(/\/+$/, '');
  const token = parsed.searchParams.get('confirmation_token') ?? '';
  if ((host === 'login' || (host === 'accounts' && path === '/confirmation')) && TOKEN_PATTERN.test(token)) {
    return { kind: 'confirmation', token };
  }
  if (host === 'open') {
    const to = path === '' ? '/home' : path;
    return OPEN_ROUTES.has(to) ? { kind: 'route', to } : null;
  }
  return null;
}
