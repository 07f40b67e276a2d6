import { useTranslation } from 'react-i18next';

export function RegisterScreen() {
  const { t } = useTranslation();
  return <h1>{t('auth.register.title')}</h1>;
}
