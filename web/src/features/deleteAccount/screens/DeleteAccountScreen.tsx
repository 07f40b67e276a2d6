import { useTranslation } from 'react-i18next';

export function DeleteAccountScreen() {
  const { t } = useTranslation();
  return <h1>{t('account.delete.title')}</h1>;
}
