import { useId } from 'react';
import { cx } from './cx';

export interface BrandMarkProps {
  size?: number;
  className?: string;
}

// The product mark: a tile with rounded corners of round(size × 0.28) px.
export function BrandMark({ size = 32, className }: BrandMarkProps) {
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const radius = (Math.round(size * 0.28) * 64) / size;
  return (
    <svg
      className={cx('ui-brandmark', className)}
      width={size}
      height={size}
      viewBox="0 0 64 64"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id={`${uid}-bg`} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#0C2440" />
          <stop offset="1" stopColor="#04101F" />
        </linearGradient>
        <linearGradient id={`${uid}-v`} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#1BF264" />
          <stop offset="1" stopColor="#1DB954" />
        </linearGradient>
      </defs>
      <rect width="64" height="64" rx={radius} fill={`url(#${uid}-bg)`} />
      <rect x="0.75" y="0.75" width="62.5" height="62.5" rx={Math.max(0, radius - 0.75)} fill="none" stroke="#FFFFFF" strokeOpacity="0.12" strokeWidth="1.5" />
      <path d="M15 18.5 L28.2 45.2 a4.2 4.2 0 0 0 7.6 0 L49 18.5" fill="none" stroke={`url(#${uid}-v)`} strokeWidth="7.5" strokeLinecap="round" strokeLinejoin="round" />
      <circle cx="49" cy="18.5" r="3.75" fill="#1BF264" />
    </svg>
  );
}
