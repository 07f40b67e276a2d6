import { useEffect, useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Note } from '../../../shared/ui/Note';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { resendVerificationEmail } from '../../../data/auth/authSlice';
import { formatCountdown, RESEND_COOLDOWN_S } from '../rules';
import { StatusDisc, useMounted } from './shared';

export function VerifyEmailScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const mounted = useMounted();
  const email = useAppSelector((state) => state.auth.tempEmail || state.auth.user?.email || '');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<'ok' | 'failed' | null>(null);
  const [remaining, setRemaining] = useState(0);

  useEffect(() => {
    if (remaining <= 0) return;
    const timer = setTimeout(() => setRemaining((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [remaining]);

  async function resend() {
    if (!email || sending || remaining > 0) return;
    setSending(true);
    const result = await dispatch(resendVerificationEmail(email));
    if (!mounted.current) return;
    setSending(false);
    setSent(resendVerificationEmail.fulfilled.match(result) ? 'ok' : 'failed');
    setRemaining(RESEND_COOLDOWN_S);
  }

  return (
    <section className="auth-screen auth-screen--center" data-e2e="screen-verify-email">
      <StatusDisc icon="mail-open" tone="green" />
      <h1 className="auth-title">{t('auth.verify.title')}</h1>
      <p className="auth-lead" data-e2e="verify-body">
        {email ? (
          <>
            <strong className="auth-address">{email}</strong> {t('auth.verify.body')}
          </>
        ) : (
          t('auth.verify.bodyNoEmail')
        )}
      </p>
      <Note tone="info">{t('auth.verify.note')}</Note>
      {sent === 'ok' && (
        <Note tone="ok">
          <span data-e2e="verify-sent">{t('auth.verify.sentBody')}</span>
        </Note>
      )}
      {sent === 'failed' && (
        <Note tone="danger">
          <span data-e2e="verify-failed">{t('auth.verify.sendFailed')}</span>
        </Note>
      )}
      <div className="auth-actions">
        <Button
          variant="primary"
          size="lg"
          block
          icon="refresh-cw"
          disabled={remaining > 0}
          loading={sending}
          onClick={() => void resend()}
          data-e2e="verify-resend"
        >
          {remaining > 0 ? t('auth.verify.resendIn', { time: formatCountdown(remaining) }) : t('auth.verify.resend')}
        </Button>
      </div>
      <div className="auth-links auth-links--row">
        <Link to="/register" className="auth-link" data-e2e="verify-change-email">
          {t('auth.verify.changeEmail')}
        </Link>
        <Link to="/login" className="auth-link" data-e2e="verify-login">
          {t('auth.confirmation.loginButton')}
        </Link>
      </div>
    </section>
  );
}
