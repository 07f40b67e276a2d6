// Changing the lock PIN: the old one, the new one twice.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { apiErrorText } from '../../shared/apiErrorText';
import { toApiError } from '../../bridge/errors';
import { Button, Dialog, Field, toast } from '../../shared/ui';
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
      await changePin(oldPin, newPin);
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
