import { useTranslation } from 'react-i18next';

export function HomeScreen() {
  const { t } = useTranslation();
  return <h1>{t('desktop:nav.home')}</h1>;
}
