import type { QRCodeToDataURLOptions } from 'qrcode';

// The encoder is loaded on first use, so pages that show no QR code never carry it.
async function toDataUrl(text: string, options: QRCodeToDataURLOptions): Promise<string> {
  const { default: QRCode } = await import('qrcode');
  return QRCode.toDataURL(text, options);
}

function cssColor(name: string): string | undefined {
  if (typeof document === 'undefined') return undefined;
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || undefined;
}

// The QR colours of the theme; an empty variable leaves the library's default.
export function qrColors(): { dark?: string; light?: string } {
  const colors: { dark?: string; light?: string } = {};
  const dark = cssColor('--brand-qr-dark');
  const light = cssColor('--brand-qr-light');
  if (dark) colors.dark = dark;
  if (light) colors.light = light;
  return colors;
}

// A data URL of the code shown on screen: level M, no quiet zone, drawn at twice the shown size.
export function qrDataUrl(value: string, size: number): Promise<string> {
  return toDataUrl(value, { errorCorrectionLevel: 'M', margin: 0, width: size * 2, color: qrColors() });
}

const PNG_PREFIX = 'data:image/png;base64,';

// The PNG of the saved QR image as bare base64 (margin 2).
export async function qrPngBase64(text: string, width = 512): Promise<string> {
  const url = await toDataUrl(text, { errorCorrectionLevel: 'M', margin: 2, width, color: qrColors() });
  if (!url.startsWith(PNG_PREFIX)) throw new Error('qr: unexpected image encoding');
  return url.slice(PNG_PREFIX.length);
}
