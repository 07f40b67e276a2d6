import { useTranslation } from 'react-i18next';

export function PreferencesScreen() {
  const { t } = useTranslation();
  return <h1>{t('preferences.title')}</h1>;
}
