// Saving the shown history as CSV through the core's save dialog, with its toasts.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getBridge, hasBridge } from '../../bridge/registry';
import { toast } from '../../shared/ui';
import type { ActivityItem } from './activityItems';
import { buildHistoryCsv, csvFileName } from './historyCsv';

export function useHistoryExport(items: readonly ActivityItem[], fiatCode: string): { exporting: boolean; exportCsv: () => Promise<void> } {
  const { t } = useTranslation();
  const [exporting, setExporting] = useState(false);
  const exportCsv = async () => {
    if (items.length === 0 || exporting) return;
    setExporting(true);
    try {
      const csv = buildHistoryCsv(items, fiatCode, t);
      if (!hasBridge()) throw new Error('no bridge');
      const saved = await getBridge().files.exportText(csvFileName(), csv);
      if (saved) toast.success(t('desktop:history.exported', { n: items.length }));
    } catch {
      toast.error(t('history.exportFailed'));
    } finally {
      setExporting(false);
    }
  };
  return { exporting, exportCsv };
}
