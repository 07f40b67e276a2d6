// What the receive screen asks of the core: the compact window, the saved QR image and the
// shared text on the clipboard.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getBridge, hasBridge } from '../../bridge/registry';
import type { CompactArgs } from '../../bridge/types';
import { qrPngBase64 } from '../../shared/ui/qr';
import { toast } from '../../shared/ui/toast';

export function useReceiveActions() {
  const { t } = useTranslation();
  const [saving, setSaving] = useState(false);

  const openCompact = async (target: CompactArgs) => {
    if (!hasBridge()) return;
    try {
      await getBridge().window.openReceiveCompact(target);
    } catch {
      toast.error(t('common.error'));
    }
  };

  const saveQr = async (address: string, fileName: string) => {
    if (!hasBridge()) return;
    setSaving(true);
    try {
      const png = await qrPngBase64(address, 512);
      const saved = await getBridge().files.exportBytes(fileName, png);
      if (saved) toast.success(t('desktop:receive.qrSaved'));
    } catch {
      toast.error(t('share.failed'));
    } finally {
      setSaving(false);
    }
  };

  const copyShare = async (text: string) => {
    if (!hasBridge()) return;
    try {
      await getBridge().clipboard.copy(text, { clearAfterS: 0 });
      toast.success(t('share.copied'));
    } catch {
      toast.error(t('share.failed'));
    }
  };

  return { saving, openCompact, saveQr, copyShare };
}
