import { describe, expect, it } from 'vitest';
import { qrPngBase64 } from './qr';

describe('qrPngBase64', () => {
  it('returns bare base64 of a PNG of the requested width', async () => {
    for (const width of [512, 300]) {
      const base64 = await qrPngBase64('TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE', width);
      expect(base64.startsWith('data:')).toBe(false);
      const bytes = Buffer.from(base64, 'base64');
      expect([...bytes.subarray(1, 4)].map((b) => String.fromCharCode(b)).join('')).toBe('PNG');
      expect(bytes.readUInt32BE(16)).toBe(width); // IHDR width
    }
  });
});
