import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch } from '../../../shared/store/hooks';
import { Button, Dialog, Note, OtpInput, toast } from '../../../shared/ui';
import { beneficiaryName } from '../../../data/recipients';
import { activateBeneficiary, resendBeneficiaryPin, type Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import '../addressBook.css';

export const PIN_LENGTH = 6;
export const RESEND_COOLDOWN_MS = 60_000;

export interface BeneficiaryActivationDialogProps {
  beneficiary: Beneficiary | null;
  onClose: () => void;
}

export function BeneficiaryActivationDialog({ beneficiary, onClose }: BeneficiaryActivationDialogProps) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const [pin, setPin] = useState('');
  const [invalid, setInvalid] = useState(false);
  const [busy, setBusy] = useState(false);
  // The end of the resend lock: a ref, so a second click before the next render is refused too.
  const resendUntil = useRef(0);
  const [lockedUntil, setLockedUntil] = useState(0);
  const [, setTick] = useState(0);
  const resending = useRef(false);
  const submitting = useRef(false);
  const id = beneficiary?.id;
  // The beneficiary shown now: a late answer for another one changes nothing here.
  const shown = useRef(id);
  shown.current = id;

  const pinBox = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setPin('');
    setInvalid(false);
    setBusy(false);
    submitting.current = false;
    if (id === undefined) return;
    // The dialog focuses its first control when it opens; the code is what the user types next.
    const frame = requestAnimationFrame(() => pinBox.current?.querySelector('input')?.focus());
    return () => cancelAnimationFrame(frame);
  }, [id]);

  // Re-render when the resend lock runs out, so the button comes back.
  useEffect(() => {
    const left = lockedUntil - Date.now();
    if (left <= 0) return;
    const timer = setTimeout(() => setTick((n) => n + 1), left + 50);
    return () => clearTimeout(timer);
  }, [lockedUntil]);

  async function activate(code: string) {
    if (!beneficiary || submitting.current || code.length !== PIN_LENGTH) return;
    submitting.current = true;
    setBusy(true);
    const asked = beneficiary.id;
    const result = await dispatch(activateBeneficiary({ id: asked, pin: code }));
    if (shown.current !== asked) return;
    submitting.current = false;
    setBusy(false);
    if (activateBeneficiary.fulfilled.match(result)) {
      toast.success(t('activate.done'));
      onClose();
    } else {
      setInvalid(true);
      setPin('');
      toast.error(t('activate.failed'));
    }
  }

  async function resend() {
    if (!beneficiary || resending.current || Date.now() < resendUntil.current) return;
    resending.current = true;
    const result = await dispatch(resendBeneficiaryPin(beneficiary.id));
    resending.current = false;
    if (resendBeneficiaryPin.fulfilled.match(result)) {
      resendUntil.current = Date.now() + RESEND_COOLDOWN_MS;
      setLockedUntil(resendUntil.current);
      toast.success(t('activate.resent'));
    } else {
      toast.error(t('activate.resendFailed'));
    }
  }

  function onPinChange(digits: string) {
    setPin(digits);
    if (digits.length > 0) setInvalid(false);
  }

  const locked = Date.now() < lockedUntil;
  return (
    <Dialog
      open={beneficiary !== null}
      onClose={onClose}
      title={t('activate.title')}
      description={t('activate.body', { name: beneficiary ? beneficiaryName(beneficiary) : '' })}
      size="sm"
      busy={busy}
      dismissible={!busy}
      className="ab-activate"
      footer={
        <>
          <Button variant="ghost" onClick={() => void resend()} disabled={locked || busy} data-e2e="ab-activate-resend">
            {t('activate.resend')}
          </Button>
          <Button
            variant="primary"
            onClick={() => void activate(pin)}
            disabled={pin.length !== PIN_LENGTH}
            loading={busy}
            data-e2e="ab-activate-submit"
          >
            {t('activate.cta')}
          </Button>
        </>
      }
    >
      <div className="ab-activate__body">
        <p className="ab-activate__heading">{t('activate.heading')}</p>
        <div data-e2e="ab-activate-pin" ref={pinBox}>
          <OtpInput
            length={PIN_LENGTH}
            label={t('activate.label')}
            value={pin}
            onChange={onPinChange}
            onComplete={(code) => void activate(code)}
            disabled={busy}
            error={invalid}
            autoFocus
            className="ab-pin"
          />
        </div>
        <Note tone="info">{`${t('activate.note1')} ${t('activate.note2')}`}</Note>
      </div>
    </Dialog>
  );
}
