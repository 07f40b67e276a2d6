import { useTranslation } from 'react-i18next';

export function LoginOtpScreen() {
  const { t } = useTranslation();
  return <h1>{t('auth.otp.title')}</h1>;
}
