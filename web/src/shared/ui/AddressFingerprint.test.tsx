// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { AddressFingerprint, fingerprintColors } from './AddressFingerprint';
import { addressGroups, AddressChunks } from './AddressChunks';
import { cleanup, render } from '../../test/render';

afterEach(cleanup);

// Reference FNV-1a over bytes, for checking the code-unit hash against.
function fnv1aBytes(bytes: number[]): number {
  let h = 0x811c9dc5n;
  for (const b of bytes) h = ((h ^ BigInt(b)) * 0x01000193n) & 0xffffffffn;
  return Number(h);
}
const indices = (h: number) => [h & 7, (h >>> 3) & 7, (h >>> 6) & 7, (h >>> 9) & 7];

describe('fingerprintColors', () => {
  it.each([
    ['', [5, 0, 7, 6]], // the starting value 2166136261
    ['a', [4, 5, 4, 4]], // FNV-1a("a") = 0xe40c292c
    ['foobar', [0, 5, 5, 4]], // FNV-1a("foobar") = 0xbf9cf968
  ])('%j gives %j', (address, expected) => {
    expect(fingerprintColors(address)).toEqual(expected);
  });

  it('equals FNV-1a over the bytes for ASCII addresses', () => {
    for (const address of ['TXYZopqrstuvwxyz1234567890ABCDEFGH', '0x52908400098527886E0F7030069857D2E4169EE7', 'bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq']) {
      const bytes = [...address].map((c) => c.charCodeAt(0));
      expect(fingerprintColors(address)).toEqual(indices(fnv1aBytes(bytes)));
    }
  });

  it('hashes UTF-16 code units, not UTF-8 bytes', () => {
    expect(fingerprintColors('é')).toEqual(indices(fnv1aBytes([0xe9])));
    expect(fingerprintColors('😀')).toEqual(indices(fnv1aBytes([0xd83d, 0xde00])));
  });

  it('names the four squares with the title', () => {
    const { container } = render(<AddressFingerprint address="" title="Address check" />);
    const img = container.querySelector('[role="img"]')!;
    expect(img.getAttribute('aria-label')).toBe('Address check');
    expect(img.getAttribute('title')).toBe('Address check');
    const colours = [...img.children].map((el) => (el as HTMLElement).style.background);
    expect(colours).toEqual(['var(--fp-c5)', 'var(--fp-c0)', 'var(--fp-c7)', 'var(--fp-c6)']);
  });
});

describe('AddressChunks', () => {
  it.each([
    ['', []],
    ['abc', ['abc']],
    ['abcdefgh', ['abcd', 'efgh']],
    ['TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE', ['TQn9', 'Y2kh', 'EsLJ', 'W1Ch', 'VWFM', 'SMeR', 'Dow5', 'KcbL', 'SE']],
  ])('%j is cut into %j', (address, groups) => {
    expect(addressGroups(address)).toEqual(groups);
  });

  it('highlights the ends, is not translated, and its text is the address itself', () => {
    const address = 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE';
    const { container } = render(<AddressChunks address={address} />);
    const root = container.firstElementChild!;
    expect(root.getAttribute('translate')).toBe('no');
    expect(root.textContent).toBe(address);
    const highlighted = [...root.querySelectorAll('.ui-addr__chunk--hl')].map((el) => el.textContent);
    expect(highlighted).toEqual(['TQn9', 'SE']);
  });
});
