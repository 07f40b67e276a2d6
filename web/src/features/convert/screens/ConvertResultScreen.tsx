import { useTranslation } from 'react-i18next';

export function ConvertResultScreen() {
  const { t } = useTranslation();
  return <h1>{t('convert.result.title')}</h1>;
}
