// Changing the account password, with the two-factor code when the backend asks for it.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PRODUCT_SITE } from '../../api/endpoints';
import { Button, Dialog, Field, Icon, Note, openExternalLink, toast } from '../../shared/ui';
import { useAppDispatch } from '../../shared/store/hooks';
import { changePassword, reconcileThisDevice, type PasswordChange } from './securityActions';
import {
  classifyPasswordChangeError,
  fieldOfReason,
  mayHaveChanged,
  PASSWORD_RULES,
  passwordRuleState,
  validatePasswordChange,
  type PasswordChangeReason,
  type PasswordField,
} from './securityLogic';
import { digitsOnly, type DialogBase } from './dialogBase';

export function PasswordDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [otp, setOtp] = useState('');
  const [otpShown, setOtpShown] = useState(false);
  const [failure, setFailure] = useState<{ reason: PasswordChangeReason; field: PasswordField } | null>(null);
  const [busy, setBusy] = useState(false);
  // An earlier attempt got no verdict: the password may be the new one already. Kept while the
  // screen is open, so that a later "incorrect" says so.
  const [maybeChanged, setMaybeChanged] = useState(false);
  const [unknownShown, setUnknownShown] = useState(false);
  const dispatch = useAppDispatch();

  useEffect(() => {
    if (!open) return;
    setCurrent('');
    setNext('');
    setConfirm('');
    setOtp('');
    setOtpShown(false);
    setFailure(null);
    setUnknownShown(false);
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
    setUnknownShown(false);
    const body: PasswordChange = { old_password: current, new_password: next, confirm_password: confirm };
    if (otpShown) body.otp_code = otp;
    try {
      await changePassword(body);
      // The backend may have ended this computer's PIN sign-in along with the others'.
      void dispatch(reconcileThisDevice());
      toast.success(t('security.passwordChange.done'), t('security.passwordChange.doneBody'));
      onClose();
    } catch (error) {
      const classified = classifyPasswordChangeError(error);
      const reason = classified.reason === 'wrongCurrent' && maybeChanged ? 'wrongCurrentMaybeChanged' : classified.reason;
      const field = fieldOfReason(reason);
      if (mayHaveChanged(reason)) {
        setMaybeChanged(true);
        // As after a change that answered: the backend may have ended this computer's PIN sign-in.
        void dispatch(reconcileThisDevice());
      }
      if (reason === 'unknownOutcome') {
        setUnknownShown(true);
        return;
      }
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
        {unknownShown && (
          <Note tone="warn" data-e2e="pw-maybe-changed">
            {t('security.passwordChange.doneBodyUnknown')}
          </Note>
        )}
        <p className="ui-footnote">{t('security.passwordChange.note')}</p>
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
