import { useTranslation } from 'react-i18next';

export function AccountDeletedScreen() {
  const { t } = useTranslation();
  return <h1>{t('account.deleted.title')}</h1>;
}
