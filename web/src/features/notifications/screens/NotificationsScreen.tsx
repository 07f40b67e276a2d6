import { useTranslation } from 'react-i18next';

export function NotificationsScreen() {
  const { t } = useTranslation();
  return <h1>{t('notifications.title')}</h1>;
}
