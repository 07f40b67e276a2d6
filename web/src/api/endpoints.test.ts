import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { PRODUCT_SITE, WEB_HOST } from './endpoints';
import { TWO_FACTOR_URL } from '../features/withdraw/screens/SendParts';

// The core opens external links only to the hosts of its own table.
function coreExternalHosts(): string[] {
  const header = readFileSync(new URL('../../../src/external/external.hpp', import.meta.url), 'utf8');
  const table = header.slice(header.indexOf('kExternalHosts'), header.indexOf('};', header.indexOf('kExternalHosts')));
  return [...table.matchAll(/"([^"]+)"/g)].map((m) => m[1]!);
}

describe('product web site', () => {
  it('is one host, admitted by the core, behind every site address the page opens', () => {
    expect(coreExternalHosts()).toContain(WEB_HOST);
    expect(new URL(PRODUCT_SITE)).toMatchObject({ protocol: 'https:', host: WEB_HOST, pathname: '/' });
    expect(new URL(TWO_FACTOR_URL).host).toBe(WEB_HOST);
  });
});
