import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { BrandMark } from '../../../shared/ui/BrandMark';
import { Button } from '../../../shared/ui/Button';
import '../auth.css';

export function WelcomeScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <section className="auth-screen auth-screen--center" data-e2e="screen-welcome">
      <BrandMark size={56} />
      <h1 className="auth-title auth-title--hero">
        {t('welcome.headline1')} {t('welcome.headline2')}
      </h1>
      <p className="auth-lead">{t('welcome.subtitle')}</p>
      <div className="auth-actions">
        <Button variant="primary" size="lg" block onClick={() => navigate({ to: '/register' })} data-e2e="welcome-start">
          {t('welcome.start')}
        </Button>
        <Button variant="secondary" size="lg" block onClick={() => navigate({ to: '/login' })} data-e2e="welcome-login">
          {t('welcome.haveAccount')}
        </Button>
      </div>
    </section>
  );
}
