// Changing the lock PIN: the old one, the new one twice.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { apiErrorText } from '../../shared/apiErrorText';
import { toApiError } from '../../bridge/errors';
import { Button, Dialog, Field, toast } from '../../shared/ui';
import { readPinAttemptsLeft } from '../../data/auth/pinAttempts';
import { changePin } from './securityActions';
import { digitsOnly, type DialogBase } from './dialogBase';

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

const WRONG_PIN = 'identity.session.device.invalid_pin';
const DEVICE_ENDED = ['identity.session.device.revoked', 'resource.device.not_found'];

export function PinDialog({ open, onClose }: DialogBase) {
  const { t } = useTranslation();
  const [oldPin, setOldPin] = useState('');
  const [newPin, setNewPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  // The backend revoked the device (the limit of wrong PINs): there is no PIN left to change.
  const [ended, setEnded] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setOldPin('');
    setNewPin('');
    setConfirm('');
    setFailure(null);
    setEnded(false);
  }, [open]);

  const mismatch = confirm.length === 6 && confirm !== newPin;
  const canSubmit = !ended && oldPin.length === 6 && newPin.length === 6 && confirm === newPin;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!canSubmit || busy) return;
    setBusy(true);
    setFailure(null);
    try {
      await changePin(oldPin, newPin);
      toast.success(t('security.pinChanged'));
      onClose();
    } catch (error) {
      const code = toApiError(error).codes[0] ?? '';
      // A wrong old PIN uses one of the attempts the lock screen has: say what is left of them.
      const left = code === WRONG_PIN ? await readPinAttemptsLeft() : null;
      const text = apiErrorText(code, 'errors.api.unknown');
      setFailure(left === null ? text : `${text} · ${t('pin.unlock.attemptsLeft', { count: left })}`);
      if (DEVICE_ENDED.includes(code)) setEnded(true);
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
        <p className="ui-footnote">{t('security.pinSheet.changeBody')}</p>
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
