// Links of the application's own scheme, handed over by the core.
import { deepLinkRoutes } from '../areas';

export type DeepLink = { kind: 'confirmation'; token: string } | { kind: 'route'; to: string };

const TOKEN_PATTERN = /^[A-Za-z0-9_-]{8,256}$/;
// The areas' table says which routes a link may open (`deepLink`).
const OPEN_ROUTES = deepLinkRoutes();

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
