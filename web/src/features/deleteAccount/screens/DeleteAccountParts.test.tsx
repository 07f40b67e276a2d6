// @vitest-environment jsdom
import type { ReactElement } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../../test/render';
import type { DustRow } from '../deletion';

let DustCard: (props: { dust: DustRow[]; waived: boolean; onWaive: (fingerprint: string | null) => void }) => ReactElement;
let changeLanguage: (language: string) => Promise<unknown>;

beforeAll(async () => {
  const { i18n } = await import('../../../shared/i18n');
  changeLanguage = (language) => i18n.changeLanguage(language);
  DustCard = (await import('./DeleteAccountParts')).DustCard;
}, 60_000);
afterEach(cleanup);
afterAll(() => changeLanguage('en-EN'));

const DUST: DustRow[] = [
  { currency: 'usdt.trc20', balance: '0.000004', usd: '0.000004' },
  { currency: 'trx', balance: '1234.000005', usd: '0.7' },
];

describe('DustCard', () => {
  // The balance keeps all its digits and takes the separators of the dollar value beside it.
  it.each([
    ['en-EN', '0.000004\u00a0USDT < $0.01', '1,234.000005\u00a0TRX ≈ $0.70'],
    ['tr-TR', '0,000004\u00a0USDT < $0,01', '1.234,000005\u00a0TRX ≈ $0,70'],
    ['pl-PL', '0,000004\u00a0USDT < $0,01', '1\u00a0234,000005\u00a0TRX ≈ $0,70'],
    ['ru-RU', '0,000004\u00a0USDT < $0,01', '1\u00a0234,000005\u00a0TRX ≈ $0,70'],
  ])('writes each dust line in %s', async (language, tiny, line) => {
    await changeLanguage(language);
    const { container } = render(<DustCard dust={DUST} waived={false} onWaive={() => {}} />);
    const lines = [...container.querySelectorAll('li[data-e2e^="delete-dust-"]')].map((n) => n.textContent!.split(' — ')[0]);
    expect(lines).toEqual([tiny, line]);
  });
});
