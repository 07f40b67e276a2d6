import { useTranslation } from 'react-i18next';

export function EmailConfirmationScreen() {
  const { t } = useTranslation();
  return <h1>{t('auth.confirmation.processing')}</h1>;
}
