import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { setLogoutReason } from '../../../data/auth/authSlice';
import { SESSION_EXPIRY_MINUTES } from '../rules';
import { StatusDisc } from './shared';

export function SessionExpiredScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const registered = useAppSelector((state) => state.auth.deviceRegistered === true);

  const go = (to: '/unlock' | '/login') => {
    dispatch(setLogoutReason(null));
    void navigate({ to });
  };

  return (
    <section className="auth-screen auth-screen--center" data-e2e="screen-session-expired">
      <StatusDisc icon="lock" tone="amber" />
      <h1 className="auth-title">{t('session.expired.title')}</h1>
      <p className="auth-lead">{t('session.expired.body', { minutes: SESSION_EXPIRY_MINUTES })}</p>
      <div className="auth-actions">
        {registered && (
          <Button variant="primary" size="lg" block onClick={() => go('/unlock')} data-e2e="session-expired-pin">
            {t('session.expired.pinButton')}
          </Button>
        )}
        <Button
          variant={registered ? 'secondary' : 'primary'}
          size="lg"
          block
          onClick={() => go('/login')}
          data-e2e="session-expired-password"
        >
          {t('session.expired.passwordButton')}
        </Button>
      </div>
    </section>
  );
}
