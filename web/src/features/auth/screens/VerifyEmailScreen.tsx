import { useTranslation } from 'react-i18next';

export function VerifyEmailScreen() {
  const { t } = useTranslation();
  return <h1>{t('auth.verify.title')}</h1>;
}
