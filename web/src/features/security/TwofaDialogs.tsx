// Turning two-factor authentication on (secret, QR, first code) and off (a code).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { Button, CopyButton, Dialog, Note, OtpInput, QrCode, toast } from '../../shared/ui';
import { clearQRCode, generateQRCode } from '../../data/twofa/twofaSlice';
import type { DialogBase } from './dialogBase';
import { switchTwoFactor, type TwofaOutcome } from './securityActions';

// What the dialog says of a switch that did not end in a success. A 'stale' answer belongs to
// a session that is over and says nothing.
function twofaFailureText(outcome: Exclude<TwofaOutcome, 'done'>, t: (key: string) => string): string | null {
  if (outcome === 'stale') return null;
  if (outcome === 'refused') return t('twofa.codeInvalid');
  return t(outcome === 'unchanged' ? 'twofa.noAnswerUnchanged' : 'twofa.unknownOutcome');
}

// Both dialogs end a switch alike: closed on success, else the code cleared (marked wrong only
// for the backend's refusal) and the reason told.
function reportTwofaOutcome(
  outcome: TwofaOutcome,
  doneKey: string,
  t: (key: string) => string,
  close: () => void,
  clearCode: (wrong: boolean) => void,
): void {
  if (outcome === 'done') {
    toast.success(t(doneKey));
    close();
    return;
  }
  const message = twofaFailureText(outcome, t);
  if (!message) return;
  clearCode(outcome === 'refused');
  toast.error(message);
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
  const clearCode = (wrong: boolean) => {
    setBad(wrong);
    setCode('');
  };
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
    const outcome = await dispatch(switchTwoFactor({ on: true, code: value })).unwrap();
    setVerifying(false);
    reportTwofaOutcome(outcome, 'twofa.enabledSuccess', t, onClose, clearCode);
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
            <p className="ui-dialog__text">{t('twofa.step1.body')}</p>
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
            <p className="ui-dialog__text">{t('twofa.step2.body')}</p>
            <div className="sec-twofa__scan">
              <div className="ui-qr-tile" data-e2e="twofa-qr">
                {qrCodeUrl ? (
                  <QrCode value={qrCodeUrl} size={160} ariaLabel={t('twofa.qrA11y')} />
                ) : qrCodeData ? (
                  <img src={`data:image/png;base64,${qrCodeData}`} width={160} height={160} alt={t('twofa.qrA11y')} />
                ) : (
                  <div className="sec-twofa__placeholder ui-skeleton" role="img" aria-label={t('twofa.qrA11y')} />
                )}
              </div>
              <div className="sec-twofa__secret">
                <div className="ui-muted">{t('twofa.secretLabel')}</div>
                <div className="ui-mono-value sec-twofa__key" data-e2e="twofa-secret">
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
  const clearCode = (wrong: boolean) => {
    setBad(wrong);
    setCode('');
  };
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setCode('');
    setBad(false);
  }, [open]);

  async function submit(value: string) {
    if (value.length !== 6 || busy) return;
    setBusy(true);
    const outcome = await dispatch(switchTwoFactor({ on: false, code: value })).unwrap();
    setBusy(false);
    reportTwofaOutcome(outcome, 'twofa.disabledSuccess', t, onClose, clearCode);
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
