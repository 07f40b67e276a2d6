import { cx } from './cx';

// FNV-1a (32 bit) over the UTF-16 code units; bits 0-2, 3-5, 6-8 and 9-11 pick four palette colours.
export function fingerprintColors(address: string): [number, number, number, number] {
  let hash = 2166136261;
  const text = String(address ?? '');
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return [hash & 7, (hash >>> 3) & 7, (hash >>> 6) & 7, (hash >>> 9) & 7];
}

export interface AddressFingerprintProps {
  address: string;
  title: string;
  className?: string;
}

export function AddressFingerprint({ address, title, className }: AddressFingerprintProps) {
  return (
    <span className={cx('ui-fp', className)} role="img" aria-label={title} title={title}>
      {fingerprintColors(address).map((index, i) => (
        <span key={i} className="ui-fp__sq" style={{ background: `var(--fp-c${index})` }} />
      ))}
    </span>
  );
}
