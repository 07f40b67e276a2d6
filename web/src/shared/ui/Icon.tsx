import type { SVGProps } from 'react';
import { ICONS, type IconName } from './icons';

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'ref'> {
  name: IconName;
  size?: number;
  strokeWidth?: number;
}

// A decorative line icon: always hidden from assistive technology (the control carries the name).
export function Icon({ name, size = 18, strokeWidth = 2, className, ...rest }: IconProps) {
  const Glyph = ICONS[name];
  // A name from data that is not in the table draws nothing rather than failing the screen.
  if (!Glyph) return null;
  return (
    <Glyph
      {...rest}
      size={size}
      strokeWidth={strokeWidth}
      className={className ? `ui-icon ${className}` : 'ui-icon'}
      aria-hidden="true"
      focusable="false"
    />
  );
}
