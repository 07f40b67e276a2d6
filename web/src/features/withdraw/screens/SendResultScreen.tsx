import { useTranslation } from 'react-i18next';

export function SendResultScreen() {
  const { t } = useTranslation();
  return <h1>{t('result.withdraw.title')}</h1>;
}
