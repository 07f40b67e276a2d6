import { useTranslation } from 'react-i18next';

export function LoginScreen() {
  const { t } = useTranslation();
  return <h1>{t('auth.login.title')}</h1>;
}
