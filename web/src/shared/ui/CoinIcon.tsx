import { COIN_MARKS } from './coinMarks';
import { cx } from './cx';
import { coinOf } from '../coins';

export type CoinIconSize = 'sm' | 'md' | 'lg';

export const COIN_ICON_PX: Record<CoinIconSize, number> = { sm: 28, md: 36, lg: 48 };

// Coins with a colour token in the style sheet (--coin-<key>).
const COIN_TOKENS = new Set(['btc', 'eth', 'usdt', 'usdc', 'trx', 'sol', 'bnb']);

export interface CoinIconProps {
  code: string;
  // Accepted for the backend's currency records, never loaded: the content security policy
  // admits no remote image, so coins without a built-in mark get the letter disc.
  iconUrl?: string | null;
  size?: CoinIconSize;
  badge?: string;
  className?: string;
}

export function CoinIcon({ code, size = 'md', badge, className }: CoinIconProps) {
  const key = coinOf(code);
  const px = COIN_ICON_PX[size];
  const mark = Object.hasOwn(COIN_MARKS, key) ? COIN_MARKS[key] : undefined;
  const hasToken = COIN_TOKENS.has(key);
  return (
    <span className={cx('ui-coin', `ui-coin--${size}`, className)} style={{ width: px, height: px }} aria-hidden="true">
      {mark ? (
        <svg className="ui-coin__mark" width={px} height={px} viewBox="0 0 32 32" focusable="false">
          {mark}
        </svg>
      ) : (
        <span
          className={cx('ui-coin__disc', !hasToken && 'ui-coin__disc--plain')}
          style={{
            background: hasToken ? `var(--coin-${key})` : 'var(--c-s2)',
            fontSize: Math.round(px * 0.45),
          }}
        >
          {key ? Array.from(key)[0]!.toUpperCase() : '?'}
        </span>
      )}
      {badge && <span className="ui-coin__badge">{badge}</span>}
    </span>
  );
}
