import { useEffect } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Note } from '../../../shared/ui/Note';
import { SUPPORT_EMAIL } from '../../../api/endpoints';
import { useAppDispatch } from '../../../shared/store/hooks';
import { setLogoutReason } from '../../../data/auth/authSlice';
import { StatusDisc } from './shared';

export function AccountDeletedScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();

  useEffect(() => {
    dispatch(setLogoutReason(null));
  }, [dispatch]);

  return (
    <section className="auth-screen auth-screen--center" data-e2e="screen-account-deleted">
      <StatusDisc icon="check" tone="neutral" />
      <h1 className="auth-title">{t('account.deleted.title')}</h1>
      <p className="auth-lead">{t('account.deleted.body')}</p>
      <Note tone="info" icon="life-buoy">
        {t('account.deleted.support', { email: SUPPORT_EMAIL })}
      </Note>
      <div className="auth-actions">
        <Button variant="primary" size="lg" block onClick={() => navigate({ to: '/welcome' })} data-e2e="account-deleted-done">
          {t('account.deleted.done')}
        </Button>
      </div>
    </section>
  );
}
