import { useTranslation } from 'react-i18next';

export function AddressBookScreen() {
  const { t } = useTranslation();
  return <h1>{t('addressBook.title')}</h1>;
}
