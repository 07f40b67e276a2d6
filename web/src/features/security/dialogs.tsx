// The security screen's dialogs: password, PIN, and turning two-factor on and off.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, CopyButton, Dialog, Field, Icon, Note, OtpInput, QrCode, toast } from '../../shared/ui';
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { toApiError } from '../../bridge/errors';
import { getBridge } from '../../bridge/registry';
import { apiErrorText } from '../../shared/apiErrorText';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { openExternalLink } from '../../shared/ui';
import { fetchUserProfile } from '../../data/profile/profileSlice';
import { PRODUCT_SITE } from '../../api/endpoints';
import { clearQRCode, disableOTP, enableOTP, generateQRCode } from '../../data/twofa/twofaSlice';
import {
  classifyPasswordChangeError,
  PASSWORD_RULES,
  passwordRuleState,
  validatePasswordChange,
  type PasswordChangeReason,
  type PasswordField,
} from './securityLogic';

export const PASSWORD_TIMEOUT_MS = 30_000;

interface DialogBase {
  open: boolean;
  onClose: () => void;
}

const digitsOnly = (text: string, max = 6) => text.replace(/\D/g, '').slice(0, max);

export function PasswordDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [otp, setOtp] = useState('');
  const [otpShown, setOtpShown] = useState(false);
  const [failure, setFailure] = useState<{ reason: PasswordChangeReason; field: PasswordField } | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setCurrent('');
    setNext('');
    setConfirm('');
    setOtp('');
    setOtpShown(false);
    setFailure(null);
  }, [open]);

  const check = validatePasswordChange({ current, next, confirm, otp: otpShown ? otp : undefined });
  const rules = passwordRuleState(next);
  const text = (reason: PasswordChangeReason) => t(`security.passwordChange.errors.${reason}`);
  const errorFor = (field: PasswordField): string | undefined => {
    if (failure?.field === field) return text(failure.reason);
    const local = check.errors[field];
    return local ? text(local) : undefined;
  };
  const edit = (field: PasswordField, set: (v: string) => void) => (value: string) => {
    set(value);
    if (failure?.field === field) setFailure(null);
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!check.canSubmit || busy) return;
    setBusy(true);
    setFailure(null);
    const body: Record<string, string> = { old_password: current, new_password: next, confirm_password: confirm };
    if (otpShown) body.otp_code = otp;
    try {
      await apiClient.put(API_ENDPOINTS.USER_PASSWORD, body, { timeout: PASSWORD_TIMEOUT_MS });
      toast.success(t('security.passwordChange.done'), t('security.passwordChange.doneBody'));
      onClose();
    } catch (error) {
      const { reason, field } = classifyPasswordChangeError(error);
      if (reason === 'otpRequired' && !otpShown) {
        setOtpShown(true);
        setOtp('');
      }
      if (field) setFailure({ reason, field });
      else toast.error(text(reason));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onClose={onClose} title={t('security.passwordChange.title')} size="sm" dismissible={!busy} busy={busy}>
      <form className="sec-form" noValidate onSubmit={submit} data-e2e="password-dialog">
        <Field label={t('security.passwordChange.current')} type="password" autoComplete="current-password" value={current} onChange={(e) => edit('current', setCurrent)(e.target.value)} error={errorFor('current')} data-e2e="pw-current" />
        <Field label={t('security.passwordChange.new')} type="password" autoComplete="new-password" value={next} onChange={(e) => edit('next', setNext)(e.target.value)} error={errorFor('next')} data-e2e="pw-new" />
        <ul className="sec-rules" aria-live="polite">
          {PASSWORD_RULES.map((rule) => (
            <li key={rule} className={rules[rule] ? 'sec-rule sec-rule--ok' : 'sec-rule'} data-e2e={`pw-rule-${rule}`} data-met={rules[rule]}>
              <Icon name={rules[rule] ? 'check' : 'x'} size={14} />
              {t(`auth.register.rule.${rule}`)}
            </li>
          ))}
        </ul>
        <Field label={t('security.passwordChange.confirm')} type="password" autoComplete="new-password" value={confirm} onChange={(e) => edit('confirm', setConfirm)(e.target.value)} error={errorFor('confirm')} data-e2e="pw-confirm" />
        {otpShown && (
          <Field
            label={t('security.passwordChange.otpLabel')}
            inputMode="numeric"
            autoComplete="one-time-code"
            mono
            value={otp}
            onChange={(e) => edit('otp', setOtp)(digitsOnly(e.target.value))}
            error={errorFor('otp')}
            data-e2e="pw-otp"
          />
        )}
        <p className="profile-note">{t('security.passwordChange.note')}</p>
        <div className="sec-form__foot">
          <button type="button" className="sec-textlink" onClick={() => void openExternalLink(`${PRODUCT_SITE}/accounts/forgot`, t('txDetail.openFailed'))}>
            {t('auth.login.forgotPassword')}
          </button>
          <Button type="submit" variant="primary" disabled={!check.canSubmit} loading={busy} data-e2e="pw-submit">
            {t('security.passwordChange.submit')}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

function PinField({ label, value, onChange, error, e2e, autoFocus }: { label: string; value: string; onChange: (v: string) => void; error?: string; e2e: string; autoFocus?: boolean }) {
  return (
    <Field
      label={label}
      type="password"
      inputMode="numeric"
      autoComplete="off"
      autoFocus={autoFocus}
      mono
      value={value}
      onChange={(e) => onChange(digitsOnly(e.target.value))}
      error={error}
      data-e2e={e2e}
    />
  );
}

export function PinDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const [oldPin, setOldPin] = useState('');
  const [newPin, setNewPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setOldPin('');
    setNewPin('');
    setConfirm('');
    setFailure(null);
  }, [open]);

  const mismatch = confirm.length === 6 && confirm !== newPin;
  const canSubmit = oldPin.length === 6 && newPin.length === 6 && confirm === newPin;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!canSubmit || busy) return;
    setBusy(true);
    setFailure(null);
    try {
      await getBridge().auth.pinChange({ oldPin, newPin });
      toast.success(t('security.pinChanged'));
      onClose();
    } catch (error) {
      setFailure(apiErrorText(toApiError(error).codes[0] ?? '', 'errors.api.unknown'));
      setOldPin('');
      setNewPin('');
      setConfirm('');
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onClose={onClose} title={t('security.pinSheet.enterBody')} size="sm" dismissible={!busy} busy={busy}>
      <form className="sec-form" noValidate onSubmit={submit} data-e2e="pin-dialog">
        <PinField label={t('security.pinSheet.old')} value={oldPin} onChange={setOldPin} e2e="pin-old" autoFocus />
        <PinField label={t('security.pinSheet.new')} value={newPin} onChange={setNewPin} e2e="pin-new" />
        <PinField label={t('security.pinSheet.confirm')} value={confirm} onChange={setConfirm} e2e="pin-confirm" error={failure ?? (mismatch ? t('pin.setup.mismatch') : undefined)} />
        <p className="profile-note">{t('security.pinSheet.changeBody')}</p>
        <div className="sec-form__foot sec-form__foot--end">
          <Button type="button" variant="secondary" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" variant="primary" disabled={!canSubmit} loading={busy} data-e2e="pin-submit">
            {t('security.pin.change')}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

export function secretGroups(secret: string | null): string {
  if (!secret) return '—';
  return secret.replace(/\s+/g, '').replace(/(.{4})(?=.)/g, '$1 ');
}

export function TwofaEnableDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const { qrCodeUrl, qrCodeData, secret } = useAppSelector((s) => s.twofa);
  const [step, setStep] = useState(1);
  const [code, setCode] = useState('');
  const [bad, setBad] = useState(false);
  const [loading, setLoading] = useState(false);
  const [verifying, setVerifying] = useState(false);

  useEffect(() => {
    if (!open) return;
    setStep(1);
    setCode('');
    setBad(false);
    dispatch(clearQRCode());
  }, [open, dispatch]);

  async function requestSecret() {
    setLoading(true);
    const result = await dispatch(generateQRCode());
    setLoading(false);
    if (generateQRCode.fulfilled.match(result)) setStep(2);
    else toast.error(t('twofa.qrFailed'));
  }

  async function verify(value: string) {
    if (value.length !== 6 || verifying) return;
    setVerifying(true);
    setStep(3);
    const result = await dispatch(enableOTP({ code: value }));
    setVerifying(false);
    if (enableOTP.fulfilled.match(result)) {
      void dispatch(fetchUserProfile());
      toast.success(t('twofa.enabledSuccess'));
      onClose();
    } else {
      setBad(true);
      setCode('');
      toast.error(t('twofa.codeInvalid'));
    }
  }

  const chips = ['app', 'scan', 'verify'] as const;
  return (
    <Dialog open={open} onClose={onClose} title={t('twofa.title')} size="md" dismissible={!verifying} busy={verifying}>
      <div className="sec-twofa" data-e2e="twofa-dialog">
        <ol className="sec-steps">
          {chips.map((c, i) => (
            <li key={c} className={step >= i + 1 ? 'sec-step sec-step--on' : 'sec-step'}>
              {t(`twofa.steps.${c}`)}
            </li>
          ))}
        </ol>
        {step === 1 ? (
          <>
            <h3 className="sec-twofa__title">{t('twofa.step1.title')}</h3>
            <p className="profile-dialog-text">{t('twofa.step1.body')}</p>
            <Note tone="info">{t('withdraw.twofaGate.step1Hint')}</Note>
            <div className="sec-form__foot sec-form__foot--end">
              <Button variant="primary" loading={loading} onClick={() => void requestSecret()} data-e2e="twofa-next">
                {t('common.continue')}
              </Button>
            </div>
          </>
        ) : (
          <>
            <h3 className="sec-twofa__title">{t('twofa.step2.title')}</h3>
            <p className="profile-dialog-text">{t('twofa.step2.body')}</p>
            <div className="sec-twofa__scan">
              <div className="sec-twofa__qr" data-e2e="twofa-qr">
                {qrCodeUrl ? (
                  <QrCode value={qrCodeUrl} size={160} ariaLabel={t('twofa.qrA11y')} />
                ) : qrCodeData ? (
                  <img src={`data:image/png;base64,${qrCodeData}`} width={160} height={160} alt={t('twofa.qrA11y')} />
                ) : (
                  <div className="sec-twofa__placeholder ui-skeleton" role="img" aria-label={t('twofa.qrA11y')} />
                )}
              </div>
              <div className="sec-twofa__secret">
                <div className="profile-muted">{t('twofa.secretLabel')}</div>
                <div className="profile-mono sec-twofa__key" data-e2e="twofa-secret">
                  {secretGroups(secret)}
                </div>
                {secret && <CopyButton text={secret} size="sm" variant="secondary" label={t('common.copy')} copiedLabel={t('common.copied')} clearAfterS={60} toast={false} />}
              </div>
            </div>
            <h3 className="sec-twofa__title">{t('twofa.step3.title')}</h3>
            <OtpInput
              value={code}
              onChange={(v) => {
                setCode(v);
                if (bad) setBad(false);
              }}
              onComplete={(v) => void verify(v)}
              label={t('twofa.codeLabel')}
              error={bad}
              disabled={verifying}
            />
            <div className="sec-form__foot sec-form__foot--end">
              <Button variant="primary" disabled={code.length !== 6} loading={verifying} onClick={() => void verify(code)} data-e2e="twofa-enable">
                {t('twofa.enableCta')}
              </Button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}

export function TwofaDisableDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const [code, setCode] = useState('');
  const [bad, setBad] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setCode('');
    setBad(false);
  }, [open]);

  async function submit(value: string) {
    if (value.length !== 6 || busy) return;
    setBusy(true);
    const result = await dispatch(disableOTP({ code: value }));
    setBusy(false);
    if (disableOTP.fulfilled.match(result)) {
      void dispatch(fetchUserProfile());
      toast.success(t('twofa.disabledSuccess'));
      onClose();
    } else {
      setBad(true);
      setCode('');
      toast.error(t('twofa.codeInvalid'));
    }
  }

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t('twofa.disable.cta')}
      description={t('security.twofa.warn')}
      size="sm"
      dismissible={!busy}
      busy={busy}
      footer={
        <Button variant="danger" disabled={code.length !== 6} loading={busy} onClick={() => void submit(code)} data-e2e="twofa-off-confirm">
          {t('twofa.disable.confirm')}
        </Button>
      }
    >
      <OtpInput
        value={code}
        autoFocus={open}
        onChange={(v) => {
          setCode(v);
          if (bad) setBad(false);
        }}
        onComplete={(v) => void submit(v)}
        label={t('twofa.codeLabel')}
        error={bad}
        disabled={busy}
      />
    </Dialog>
  );
}
