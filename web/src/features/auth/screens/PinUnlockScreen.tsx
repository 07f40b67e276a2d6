import { useTranslation } from 'react-i18next';

export function PinUnlockScreen({ mode }: { mode: 'unlock' | 'lock' }) {
  const { t } = useTranslation();
  return <h1>{t(mode === 'lock' ? 'desktop:lock.title' : 'pin.unlock.title')}</h1>;
}
