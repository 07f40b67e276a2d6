// Saving the application's logs through the core's save dialog, with its toasts; only in the shell.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getBridge, hasBridge } from '../../bridge/registry';
import { toast } from './toast';

export function useLogExport(): { available: boolean; exporting: boolean; exportLogs: () => Promise<void> } {
  const { t } = useTranslation();
  const [exporting, setExporting] = useState(false);
  const exportLogs = async () => {
    if (!hasBridge() || exporting) return;
    setExporting(true);
    try {
      if (await getBridge().files.exportLogs()) toast.success(t('desktop:about.exportLogsDone'));
    } catch {
      toast.error(t('common.error'));
    } finally {
      setExporting(false);
    }
  };
  return { available: hasBridge(), exporting, exportLogs };
}
