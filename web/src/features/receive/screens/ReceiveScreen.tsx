import { useTranslation } from 'react-i18next';

export function ReceiveScreen() {
  const { t } = useTranslation();
  return <h1>{t('receive.title')}</h1>;
}
