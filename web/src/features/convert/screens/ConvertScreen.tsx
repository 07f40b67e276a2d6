import { useTranslation } from 'react-i18next';

export function ConvertScreen() {
  const { t } = useTranslation();
  return <h1>{t('convert.title')}</h1>;
}
