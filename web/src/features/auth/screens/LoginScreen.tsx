import { useState, type FormEvent } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Field } from '../../../shared/ui/Field';
import { Note } from '../../../shared/ui/Note';
import { openExternalLink } from '../../../shared/ui/openExternalLink';
import { apiErrorText } from '../../../shared/apiErrorText';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { PRODUCT_SITE } from '../../../api/endpoints';
import { loginUser } from '../../../data/auth/authSlice';
import { EMAIL_PATTERN, postLoginRoute } from '../rules';
import { PasswordToggle, ScreenHead, useAuthStore, useMounted } from './shared';

export function LoginScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const store = useAuthStore();
  const navigate = useNavigate();
  const mounted = useMounted();
  const isLoading = useAppSelector((state) => state.auth.isLoading);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const address = email.trim();
  const emailValid = EMAIL_PATTERN.test(address);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setError(null);
    setSubmitted(true);
    if (!emailValid || !password) return;
    const result = await dispatch(loginUser({ email: address, password }));
    if (!mounted.current) return;
    if (loginUser.fulfilled.match(result)) {
      const answer = result.payload;
      if (answer.requiresOTP) void navigate({ to: '/login/otp' });
      else if (answer.requiresVerification) void navigate({ to: '/verify-email' });
      else void navigate({ to: postLoginRoute({ deviceRegistered: store.getState().auth.deviceRegistered, otp: answer.user.otp }) });
    } else if (!result.meta.condition) {
      setError(result.payload ?? result.error.message ?? '');
    }
  }

  return (
    <section className="auth-screen" data-e2e="screen-login">
      <ScreenHead title={t('auth.login.title')} lead={t('auth.login.subtitle')} />
      {error !== null && (
        <Note tone="danger">
          <span data-e2e="login-error">{apiErrorText(error, 'auth.login.loginFailed')}</span>
        </Note>
      )}
      <form className="auth-form" noValidate onSubmit={submit}>
        <Field
          label={t('auth.login.emailLabel')}
          type="email"
          autoComplete="username"
          autoFocus
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          error={submitted && !emailValid ? t('validation.email.invalid') : undefined}
          data-e2e="login-email"
        />
        <Field
          label={t('auth.login.passwordLabel')}
          type={shown ? 'text' : 'password'}
          autoComplete="current-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          error={submitted && !password ? t('validation.password.required') : undefined}
          tail={<PasswordToggle shown={shown} onToggle={() => setShown((s) => !s)} />}
          data-e2e="login-password"
        />
        <Button type="submit" variant="primary" size="lg" block loading={isLoading} data-e2e="login-submit">
          {t('auth.login.signInButton')}
        </Button>
      </form>
      <div className="auth-links">
        <p>
          {t('auth.login.noAccount')}{' '}
          <Link to="/register" className="auth-link" data-e2e="login-register">
            {t('auth.login.registerNow')}
          </Link>
        </p>
        <button
          type="button"
          className="auth-link"
          onClick={() => void openExternalLink(`${PRODUCT_SITE}/accounts/forgot`, t('txDetail.openFailed'))}
          data-e2e="login-forgot"
        >
          {t('desktop:auth.forgotLink')}
        </button>
      </div>
    </section>
  );
}
