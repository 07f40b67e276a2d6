import { useEffect, useRef, useState } from 'react';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Note } from '../../../shared/ui/Note';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { confirmEmail } from '../../../data/auth/authSlice';
import { signOutOfCore } from '../../../data/auth/coreSession';
import { StatusDisc } from './shared';

// `signedIn`: a link opened while someone is signed in waits; it may be another account's.
type ConfirmState = 'processing' | 'success' | 'failed' | 'invalid' | 'signedIn';

export function EmailConfirmationScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const search = useSearch({ strict: false }) as { confirmation_token?: unknown };
  const token = typeof search.confirmation_token === 'string' ? search.confirmation_token : '';
  const signedIn = useAppSelector((s) => s.auth.isAuthenticated);
  const email = useAppSelector((s) => s.auth.user?.email ?? '');
  const [leaving, setLeaving] = useState(false);
  const [result, setResult] = useState<{ token: string; state: 'success' | 'failed' } | null>(null);
  // One confirmation per token, also when effects run twice; only the current token's answer shows.
  const asked = useRef<string | null>(null);
  const current = useRef(token);
  current.current = token;

  useEffect(() => {
    if (!token || signedIn || asked.current === token) return;
    asked.current = token;
    void dispatch(confirmEmail(token)).then((action) => {
      if (current.current !== token) return;
      setResult({ token, state: confirmEmail.fulfilled.match(action) ? 'success' : 'failed' });
    });
  }, [dispatch, token, signedIn]);

  async function signOutFirst() {
    setLeaving(true);
    // Once the session is gone the confirmation runs on its own (the effect above).
    await signOutOfCore().catch(() => undefined);
    setLeaving(false);
  }

  const state: ConfirmState = !token
    ? 'invalid'
    : result?.token === token
      ? result.state
      : signedIn && asked.current !== token
        ? 'signedIn'
        : 'processing';

  if (state === 'signedIn') {
    return (
      <section className="auth-screen auth-screen--center" data-e2e="screen-email-confirmation" data-state={state}>
        <StatusDisc icon="mail-warning" tone="amber" />
        <h1 className="auth-title" data-e2e="confirmation-title">
          {t('auth.confirmation.otherAccountTitle')}
        </h1>
        <p className="auth-lead">{t('auth.confirmation.otherAccountBody', { email })}</p>
        <div className="auth-actions">
          <Button variant="primary" size="lg" block loading={leaving} onClick={() => void signOutFirst()} data-e2e="confirmation-sign-out">
            {t('auth.confirmation.signOutFirst')}
          </Button>
          <Button variant="ghost" block disabled={leaving} onClick={() => navigate({ to: '/home' })} data-e2e="confirmation-stay">
            {t('auth.confirmation.staySignedIn')}
          </Button>
        </div>
      </section>
    );
  }

  return (
    <section className="auth-screen auth-screen--center" data-e2e="screen-email-confirmation" data-state={state}>
      {state === 'processing' && <StatusDisc icon="loader-circle" tone="neutral" spin />}
      {state === 'success' && <StatusDisc icon="check" tone="green" />}
      {(state === 'failed' || state === 'invalid') && <StatusDisc icon="mail-warning" tone="red" />}
      <h1 className="auth-title" data-e2e="confirmation-title">
        {t(
          state === 'processing'
            ? 'auth.confirmation.processing'
            : state === 'success'
              ? 'auth.confirmation.success'
              : 'auth.confirmation.failed',
        )}
      </h1>
      {state === 'success' && (
        <>
          <p className="auth-lead">{t('auth.confirmation.successMessage')}</p>
          <div className="auth-actions">
            <Button variant="primary" size="lg" block onClick={() => navigate({ to: '/login' })} data-e2e="confirmation-login">
              {t('auth.confirmation.loginButton')}
            </Button>
          </div>
        </>
      )}
      {(state === 'failed' || state === 'invalid') && (
        <>
          <Note tone="danger">{t(state === 'invalid' ? 'auth.confirmation.invalidToken' : 'auth.confirmation.failedBody')}</Note>
          <div className="auth-actions">
            <Button variant="secondary" size="lg" block onClick={() => navigate({ to: '/verify-email' })} data-e2e="confirmation-new-link">
              {t('auth.confirmation.newLink')}
            </Button>
          </div>
        </>
      )}
    </section>
  );
}
