import { describe, expect, it } from 'vitest';
import { PRODUCT_SITE, WEB_HOST } from './endpoints';
import { TWO_FACTOR_URL } from '../features/withdraw/screens/SendParts';

describe('product web site', () => {
  it('is one host behind every site address the page opens', () => {
    expect(new URL(PRODUCT_SITE)).toMatchObject({ protocol: 'https:', host: WEB_HOST, pathname: '/' });
    expect(new URL(TWO_FACTOR_URL).host).toBe(WEB_HOST);
  });
});
