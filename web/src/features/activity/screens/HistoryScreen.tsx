import { useTranslation } from 'react-i18next';

export function HistoryScreen() {
  const { t } = useTranslation();
  return <h1>{t('history.title')}</h1>;
}
