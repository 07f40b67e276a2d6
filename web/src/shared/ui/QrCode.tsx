import { useEffect, useState } from 'react';
import { qrDataUrl } from './qr';
import { cx } from './cx';

export interface QrCodeProps {
  value: string;
  size?: number;
  ariaLabel: string;
  className?: string;
}

// While the image is made, or when encoding fails, a skeleton of the same size and name stands in.
export function QrCode({ value, size = 180, ariaLabel, className }: QrCodeProps) {
  const [image, setImage] = useState<{ key: string; url: string } | null>(null);
  const key = `${size}\u0000${value}`;

  useEffect(() => {
    let current = true;
    qrDataUrl(value, size).then(
      (url) => {
        if (current) setImage({ key, url });
      },
      () => {
        if (current) setImage(null);
      },
    );
    return () => {
      current = false;
    };
  }, [key, value, size]);

  if (!image || image.key !== key) {
    return (
      <div
        className={cx('ui-qr', 'ui-qr--pending', 'ui-skeleton', className)}
        role="img"
        aria-label={ariaLabel}
        style={{ width: size, height: size }}
      />
    );
  }
  return <img className={cx('ui-qr', className)} src={image.url} width={size} height={size} alt={ariaLabel} draggable={false} />;
}
