import { useTranslation } from 'react-i18next';

export function SessionExpiredScreen() {
  const { t } = useTranslation();
  return <h1>{t('session.expired.title')}</h1>;
}
