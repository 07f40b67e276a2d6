import { useTranslation } from 'react-i18next';

export function DeviceRegisterScreen() {
  const { t } = useTranslation();
  return <h1>{t('desktop:device.nameTitle')}</h1>;
}
