import { useEffect, useRef, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Note } from '../../../shared/ui/Note';
import { OtpInput } from '../../../shared/ui/OtpInput';
import { apiErrorText } from '../../../shared/apiErrorText';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { clearLoginCredentials, verifyOTP } from '../../../data/auth/authSlice';
import { postLoginRoute } from '../rules';
import { ScreenHead, useAuthStore, useMounted } from './shared';

const CODE_LENGTH = 6;

// Leaving the step forgets the kept password. The clear waits a tick so that a remount of the same
// screen (a development double mount) keeps it.
let pendingClear: ReturnType<typeof setTimeout> | null = null;

export function LoginOtpScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const store = useAuthStore();
  const navigate = useNavigate();
  const mounted = useMounted();
  const isLoading = useAppSelector((state) => state.auth.isLoading);
  const email = useAppSelector((state) => state.auth.tempEmail);
  const password = useAppSelector((state) => state.auth.tempPassword);
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [hadCredentials] = useState(() => password !== null);
  const inFlight = useRef(false);
  const succeeded = useRef(false);

  useEffect(() => {
    if (pendingClear) clearTimeout(pendingClear);
    pendingClear = null;
    return () => {
      pendingClear = setTimeout(() => {
        pendingClear = null;
        dispatch(clearLoginCredentials());
      }, 0);
    };
  }, [dispatch]);

  async function submit(value: string) {
    // The completing entry and the button both land here: one sign-in at a time.
    if (inFlight.current || value.length < CODE_LENGTH) return;
    const auth = store.getState().auth;
    if (!auth.tempEmail || !auth.tempPassword) {
      void navigate({ to: '/login' });
      return;
    }
    inFlight.current = true;
    setError(null);
    const result = await dispatch(verifyOTP({ email: auth.tempEmail, password: auth.tempPassword, otp: value }));
    inFlight.current = false;
    if (!mounted.current) return;
    if (verifyOTP.fulfilled.match(result)) {
      succeeded.current = true;
      void navigate({ to: postLoginRoute({ deviceRegistered: store.getState().auth.deviceRegistered, otp: true }) });
    } else if (!result.meta.condition) {
      setError(result.payload ?? result.error.message ?? '');
      setCode('');
    }
  }

  const expired = hadCredentials && (email === null || password === null) && !succeeded.current;

  return (
    <section className="auth-screen" data-e2e="screen-login-otp">
      <ScreenHead title={t('auth.otp.title')} lead={t('auth.otp.subtitle')} />
      {expired ? (
        <Note tone="warn">
          <span data-e2e="otp-expired">{t('auth.otp.sessionExpired')}</span>
        </Note>
      ) : (
        error !== null && (
          <Note tone="danger">
            <span data-e2e="otp-error">{apiErrorText(error, 'auth.otp.verificationFailed')}</span>
          </Note>
        )
      )}
      <div className="auth-otp" data-e2e="otp-input">
        <OtpInput
          length={CODE_LENGTH}
          value={code}
          onChange={setCode}
          onComplete={(digits) => void submit(digits)}
          disabled={isLoading || expired}
          autoFocus
          label={t('auth.otp.title')}
          error={error !== null}
        />
      </div>
      <p className="auth-muted">{t('auth.otp.refresh')}</p>
      <div className="auth-actions">
        <Button
          variant="primary"
          size="lg"
          block
          disabled={code.length < CODE_LENGTH || expired}
          loading={isLoading}
          onClick={() => void submit(code)}
          data-e2e="otp-verify"
        >
          {t('auth.otp.verifyButton')}
        </Button>
        <Button variant="ghost" block onClick={() => navigate({ to: '/login' })} data-e2e="otp-back">
          {t('common.back')}
        </Button>
      </div>
    </section>
  );
}
