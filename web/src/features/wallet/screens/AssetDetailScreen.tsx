import { useTranslation } from 'react-i18next';

export function AssetDetailScreen() {
  const { t } = useTranslation();
  return <h1>{t('desktop:assets.title')}</h1>;
}
