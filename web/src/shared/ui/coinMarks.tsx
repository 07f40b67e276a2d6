// Built-in coin marks: round 32 × 32 vector marks in each coin's colour, drawn with the page
// (remote images are refused by the content security policy).
import type { ReactElement } from 'react';

const W = '#FFFFFF';

export const COIN_MARKS: Record<string, ReactElement> = {
  btc: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-btc)" />
      <g transform="rotate(14 16 16)" fill="none" stroke={W} strokeWidth="2.3" strokeLinecap="round" strokeLinejoin="round">
        <path d="M11.6 9.2h5.6a3.1 3.1 0 0 1 0 6.2h-5.6z" />
        <path d="M11.6 15.4h6.4a3.3 3.3 0 0 1 0 6.6h-6.4z" />
        <path d="M10 9.2h1.6M10 22h1.6M14 7v2.2M17 7v2.2M14 22v2.2M17 22v2.2" />
      </g>
    </>
  ),
  eth: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-eth)" />
      <path d="M16 4.5v8.6l7.3 3.2z" fill={W} fillOpacity=".6" />
      <path d="M16 4.5 8.7 16.3l7.3-3.2z" fill={W} />
      <path d="M16 21.9v5.6l7.3-10.1z" fill={W} fillOpacity=".6" />
      <path d="M16 27.5v-5.6l-7.3-4.5z" fill={W} />
      <path d="m16 20.6 7.3-4.3-7.3-3.2z" fill={W} fillOpacity=".2" />
      <path d="m8.7 16.3 7.3 4.3v-7.5z" fill={W} fillOpacity=".6" />
    </>
  ),
  usdt: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-usdt)" />
      <path d="M8.6 8.4h14.8v3.4h-5.5v12.6h-3.8V11.8H8.6z" fill={W} />
      <ellipse cx="16" cy="15.4" rx="7.6" ry="2.3" fill="none" stroke={W} strokeWidth="1.7" />
    </>
  ),
  usdc: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-usdc)" />
      <g fill="none" stroke={W} strokeLinecap="round">
        <path d="M12 6.6a10.2 10.2 0 0 0 0 18.8M20 6.6a10.2 10.2 0 0 1 0 18.8" strokeWidth="1.8" />
        <path
          d="M19.2 12.6c-.5-1.3-1.8-2.1-3.3-2.1-1.9 0-3.3 1-3.3 2.5 0 3.4 7 2 7 5.6 0 1.5-1.4 2.7-3.5 2.7-1.6 0-3-.8-3.6-2.2M16 8.6v1.9M16 21.3v2.1"
          strokeWidth="2"
          strokeLinejoin="round"
        />
      </g>
    </>
  ),
  trx: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-trx)" />
      <g fill="none" stroke={W} strokeWidth="1.7" strokeLinejoin="round">
        <path d="M7.8 8.4 24.6 11.6 15.9 25.2z" />
        <path d="M7.8 8.4 18.6 15.8 24.6 11.6M18.6 15.8 15.9 25.2" />
      </g>
    </>
  ),
  sol: (
    <>
      <circle cx="16" cy="16" r="16" fill="var(--coin-sol)" />
      <g fill={W}>
        <path d="M11.2 9.6h12.6l-2.9 2.9H8.3z" />
        <path d="M8.3 14.6h12.6l2.9 2.9H11.2z" />
        <path d="M11.2 19.6h12.6l-2.9 2.9H8.3z" />
      </g>
    </>
  ),
};
