import { useTranslation } from 'react-i18next';

export function SendScreen() {
  const { t } = useTranslation();
  return <h1>{t('withdraw.title')}</h1>;
}
