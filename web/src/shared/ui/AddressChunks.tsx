import { cx } from './cx';

export interface AddressChunksProps {
  address: string;
  highlight?: 'ends' | 'none';
  className?: string;
}

export function addressGroups(address: string): string[] {
  const chars = Array.from(String(address ?? ''));
  const groups: string[] = [];
  for (let i = 0; i < chars.length; i += 4) groups.push(chars.slice(i, i + 4).join(''));
  return groups;
}

// The address in groups of four. The gaps are spacing, not characters, so a selection copies the
// address exactly as it is.
export function AddressChunks({ address, highlight = 'ends', className }: AddressChunksProps) {
  const groups = addressGroups(address);
  const last = groups.length - 1;
  return (
    <span className={cx('ui-addr', className)} translate="no">
      {groups.map((group, i) => (
        <span key={i} className={cx('ui-addr__chunk', highlight === 'ends' && (i === 0 || i === last) && 'ui-addr__chunk--hl')}>
          {group}
        </span>
      ))}
    </span>
  );
}
