import { useTranslation } from 'react-i18next';

export function SecurityScreen() {
  const { t } = useTranslation();
  return <h1>{t('security.title')}</h1>;
}
