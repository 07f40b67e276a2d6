import { useTranslation } from 'react-i18next';

export function AboutScreen() {
  const { t } = useTranslation();
  return <h1>{t('desktop:about.title')}</h1>;
}
