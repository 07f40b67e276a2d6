import { useTranslation } from 'react-i18next';

export function DevicesScreen() {
  const { t } = useTranslation();
  return <h1>{t('devices.title')}</h1>;
}
