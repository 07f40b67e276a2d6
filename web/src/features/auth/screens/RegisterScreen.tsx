import { useState, type FormEvent } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shared/ui/Button';
import { Field } from '../../../shared/ui/Field';
import { Note } from '../../../shared/ui/Note';
import { apiErrorText } from '../../../shared/apiErrorText';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { registerUser } from '../../../data/auth/authSlice';
import { EMAIL_PATTERN, PASSWORD_RULES, passwordHint, passwordStrength } from '../rules';
import { PasswordToggle, ScreenHead, useMounted } from './shared';

export function RegisterScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const mounted = useMounted();
  const isLoading = useAppSelector((state) => state.auth.isLoading);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [accepted, setAccepted] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const address = email.trim();
  const emailValid = EMAIL_PATTERN.test(address);
  const strength = passwordStrength(password);
  const rulesMet = strength.passed === PASSWORD_RULES.length;

  async function submit(event: FormEvent) {
    event.preventDefault();
    setError(null);
    setSubmitted(true);
    if (!emailValid || !rulesMet || !accepted || isLoading) return;
    const result = await dispatch(registerUser({ email: address, password }));
    if (!mounted.current) return;
    if (registerUser.fulfilled.match(result)) void navigate({ to: '/verify-email' });
    else setError(result.payload ?? result.error.message ?? '');
  }

  return (
    <section className="auth-screen" data-e2e="screen-register">
      <ScreenHead title={t('auth.register.title')} lead={t('auth.register.subtitle')} />
      {error !== null && (
        <Note tone="danger">
          <span data-e2e="register-error">{apiErrorText(error, 'auth.register.registerFailed')}</span>
        </Note>
      )}
      <form className="auth-form" noValidate onSubmit={submit}>
        <Field
          label={t('auth.register.emailLabel')}
          type="email"
          autoComplete="username"
          autoFocus
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          error={submitted && !emailValid ? t('validation.email.invalid') : undefined}
          data-e2e="register-email"
        />
        <div className="auth-password">
          <Field
            label={t('auth.register.passwordLabel')}
            type={shown ? 'text' : 'password'}
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            error={submitted && !rulesMet ? t('validation.password.minLength', { min: 8 }) : undefined}
            tail={<PasswordToggle shown={shown} onToggle={() => setShown((s) => !s)} label={t('auth.register.passwordLabel')} />}
            data-e2e="register-password"
          />
          <div
            className={`auth-strength auth-strength--${strength.level}`}
            aria-hidden="true"
            data-e2e="register-strength"
            data-passed={strength.passed}
          >
            <span style={{ width: `${(strength.passed / PASSWORD_RULES.length) * 100}%` }} />
          </div>
          <p className="auth-muted auth-hint" aria-live="polite" data-e2e="register-hint">
            {passwordHint(t, password)}
          </p>
        </div>
        <label className="auth-check">
          <input type="checkbox" checked={accepted} onChange={(e) => setAccepted(e.target.checked)} data-e2e="register-terms" />
          <span>
            {[t('auth.register.terms'), t('auth.register.and'), t('auth.register.privacy'), t('auth.register.accept')].join(' ')}
          </span>
        </label>
        {submitted && !accepted && (
          <p className="auth-field-error" role="alert">
            {t('validation.terms.required')}
          </p>
        )}
        <Button type="submit" variant="primary" size="lg" block loading={isLoading} data-e2e="register-submit">
          {t('auth.register.registerButton')}
        </Button>
      </form>
      <p className="auth-links">
        {t('auth.register.haveAccount')}{' '}
        <Link to="/login" className="auth-link" data-e2e="register-login">
          {t('auth.register.signInNow')}
        </Link>
      </p>
    </section>
  );
}
