import { useEffect, useRef, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { BrandMark } from '../../../shared/ui/BrandMark';
import { Button } from '../../../shared/ui/Button';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { apiErrorText } from '../../../shared/apiErrorText';
import { forgetDeviceInCore, signOutOfCore } from '../../../data/auth/coreSession';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { deviceLogin, readVaultRegistration } from '../../../data/auth/authSlice';
import { readPinAttemptsLeft } from '../../../data/auth/pinAttempts';
import { maskEmail, MISMATCH_SHAKE_MS, unlockOutcome, WIPED_REDIRECT_MS } from '../rules';
import { PinPad, useMounted } from './shared';

type UnlockNote =
  | { kind: 'transient' }
  | { kind: 'wiped' }
  | { kind: 'failed'; code: string; left: number | null };

export function PinUnlockScreen({ mode }: { mode: 'unlock' | 'lock' }) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const mounted = useMounted();
  const logoutReason = useAppSelector((state) => state.auth.logoutReason);
  const [email, setEmail] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [wiped, setWiped] = useState(false);
  const [shake, setShake] = useState(false);
  const [note, setNote] = useState<UnlockNote | null>(null);
  const inFlight = useRef(false);

  useEffect(() => {
    void readVaultRegistration().then((registration) => {
      if (mounted.current) setEmail(maskEmail(registration?.email));
    });
  }, [mounted]);

  useEffect(() => {
    if (!shake) return;
    const timer = setTimeout(() => setShake(false), MISMATCH_SHAKE_MS);
    return () => clearTimeout(timer);
  }, [shake]);

  useEffect(() => {
    if (!wiped) return;
    const timer = setTimeout(() => void navigate({ to: '/login' }), WIPED_REDIRECT_MS);
    return () => clearTimeout(timer);
  }, [wiped, navigate]);

  async function unlock(pin: string) {
    if (inFlight.current || wiped) return;
    inFlight.current = true;
    setBusy(true);
    const result = await dispatch(deviceLogin({ pin }));
    const code = deviceLogin.fulfilled.match(result) ? '' : (result.payload ?? result.error.message ?? '');
    const outcome = deviceLogin.fulfilled.match(result) ? 'unlocked' : unlockOutcome(code);
    // What the backend still allows, as the core counted it: the page counts nothing itself.
    const left = outcome === 'failed' ? await readPinAttemptsLeft() : null;
    inFlight.current = false;
    if (!mounted.current) return;
    setBusy(false);
    switch (outcome) {
      case 'unlocked':
        void navigate({ to: '/home' });
        return;
      case 'transient':
        setNote({ kind: 'transient' });
        return;
      case 'deleted':
        void navigate({ to: '/account-deleted' });
        return;
      case 'wiped':
        setNote({ kind: 'wiped' });
        setWiped(true);
        return;
      case 'failed':
        setShake(true);
        setNote({ kind: 'failed', code, left });
    }
  }

  async function signInWithPassword() {
    await signOutOfCore().catch(() => undefined);
    if (mounted.current) void navigate({ to: '/login' });
  }

  async function forget() {
    await forgetDeviceInCore().catch(() => undefined);
    if (mounted.current) void navigate({ to: '/login' });
  }

  const locked = mode === 'lock';
  const subtitle = t('desktop:lock.subtitle') + (email ? ` · ${email}` : '');

  return (
    <section className="auth-pin-screen" data-e2e="screen-pin-unlock" data-mode={mode}>
      <div className="auth-pin-card">
        <BrandMark size={48} />
        {locked && (
          <span className="auth-chip auth-chip--icon" data-e2e="unlock-reason">
            <Icon name="clock" size={14} />
            {t(logoutReason === 'timeout' ? 'desktop:lock.reason.idle' : 'desktop:lock.reason.manual')}
          </span>
        )}
        <h1 className="auth-title" data-e2e="unlock-title">
          {t(locked ? 'desktop:lock.title' : 'pin.unlock.title')}
        </h1>
        <p className="auth-lead" data-e2e="unlock-subtitle">
          {subtitle}
        </p>
        {note && (
          <Note tone={note.kind === 'failed' ? 'danger' : note.kind === 'wiped' ? 'warn' : 'danger'}>
            <span data-e2e="unlock-note" data-kind={note.kind}>
              {note.kind === 'transient' && t('pin.unlock.transient')}
              {note.kind === 'wiped' && t('pin.unlock.wiped')}
              {note.kind === 'failed' &&
                apiErrorText(note.code, 'pin.unlock.title') +
                  (note.left === null ? '' : ` · ${t('pin.unlock.attemptsLeft', { count: note.left })}`)}
            </span>
          </Note>
        )}
        <PinPad
          onComplete={(pin) => void unlock(pin)}
          disabled={busy || wiped}
          shake={shake}
          hint={busy ? t('pin.unlock.signingIn') : t('desktop:device.keyboardHint')}
        />
        <div className="auth-actions">
          <Button variant="ghost" block icon="key-round" onClick={() => void signInWithPassword()} data-e2e="unlock-use-password">
            {t('pin.unlock.usePassword')}
          </Button>
          <Button variant="ghost" block onClick={() => void forget()} data-e2e="unlock-forget">
            {t('desktop:device.forget')}
          </Button>
        </div>
        <p className="auth-muted auth-pin-note">{t('desktop:lock.note')}</p>
      </div>
    </section>
  );
}
