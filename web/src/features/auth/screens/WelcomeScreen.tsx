import { useTranslation } from 'react-i18next';

export function WelcomeScreen() {
  const { t } = useTranslation();
  return <h1>{t('desktop:app.name')}</h1>;
}
