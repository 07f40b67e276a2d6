import { useEffect, useReducer, useRef, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { BrandMark } from '../../../shared/ui/BrandMark';
import { Button } from '../../../shared/ui/Button';
import { Field } from '../../../shared/ui/Field';
import { Note } from '../../../shared/ui/Note';
import { OtpInput } from '../../../shared/ui/OtpInput';
import { useAppInfo } from '../../../shared/ui/useAppInfo';
import { apiErrorText } from '../../../shared/apiErrorText';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { readOtherAccountRegistration, registerDevice } from '../../../data/auth/authSlice';
import { deviceRegisterReducer, initialDeviceRegisterState } from '../deviceRegisterMachine';
import { DEVICE_NAME_MAX, MISMATCH_SHAKE_MS } from '../rules';
import { PinPad, useMounted } from './shared';

export function DeviceRegisterScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const twoFactor = useAppSelector((state) => state.auth.user?.otp ?? state.profile.userProfile?.otp);

  if (twoFactor === false) {
    return (
      <section className="auth-screen auth-screen--center auth-bare-card" data-e2e="screen-device-register" data-step="twofa">
        <BrandMark size={56} />
        <h1 className="auth-title">{t('pin.twofaFirst.title')}</h1>
        <p className="auth-lead">{t('pin.twofaFirst.bodyPin')}</p>
        <div className="auth-actions">
          <Button variant="primary" size="lg" block onClick={() => navigate({ to: '/home' })} data-e2e="device-twofa-continue">
            {t('common.continue')}
          </Button>
        </div>
      </section>
    );
  }
  return <DeviceSteps />;
}

function DeviceSteps() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const mounted = useMounted();
  const [state, send] = useReducer(deviceRegisterReducer, initialDeviceRegisterState);
  const [name, setName] = useState('');
  // A fresh PIN entry whenever the step starts over.
  const [entryKey, setEntryKey] = useState(0);
  const sentSeq = useRef(0);
  const nameRef = useRef(name);
  nameRef.current = name;

  // Another account's PIN sign-in on this computer ends with this registration: say so first.
  const [replacesOther, setReplacesOther] = useState(false);
  useEffect(() => {
    void readOtherAccountRegistration().then((other) => mounted.current && setReplacesOther(other));
  }, [mounted]);

  // The core's device name fills the field unless the user typed one first.
  const { deviceName } = useAppInfo();
  useEffect(() => {
    if (typeof deviceName === 'string') setName((current) => current || deviceName.slice(0, DEVICE_NAME_MAX));
  }, [deviceName]);

  useEffect(() => {
    const request = state.request;
    if (!request || request.seq <= sentSeq.current) return;
    sentSeq.current = request.seq;
    const trimmed = nameRef.current.trim();
    void dispatch(registerDevice({ pin: request.pin, otpCode: request.otpCode, name: trimmed || undefined })).then((action) => {
      if (!mounted.current) return;
      if (registerDevice.fulfilled.match(action)) send({ type: 'registered', seq: request.seq });
      else send({ type: 'rejected', seq: request.seq, code: action.payload ?? action.error.message ?? '' });
    });
  }, [state.request, dispatch, mounted]);

  useEffect(() => {
    if (!state.shaking) return;
    const timer = setTimeout(() => {
      send({ type: 'mismatchElapsed' });
      setEntryKey((k) => k + 1);
    }, MISMATCH_SHAKE_MS);
    return () => clearTimeout(timer);
  }, [state.shaking]);

  useEffect(() => {
    if (state.done) void navigate({ to: '/home' });
  }, [state.done, navigate]);

  const errorNote = state.error !== null && (
    <Note tone="danger">
      <span data-e2e="device-error">{apiErrorText(state.error, 'pin.setup.mismatch')}</span>
    </Note>
  );

  if (state.step === 'name') {
    return (
      <section className="auth-screen auth-bare-card" data-e2e="screen-device-register" data-step="name">
        <span className="auth-chip">{t('pin.setup.step', { n: 1, total: 2 })}</span>
        <h1 className="auth-title">{t('desktop:device.nameTitle')}</h1>
        <p className="auth-lead">{t('desktop:device.nameHint')}</p>
        {replacesOther && (
          <Note tone="warn" data-e2e="device-replaces-other">
            {t('desktop:device.replacesOther')}
          </Note>
        )}
        <form
          className="auth-form"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            send({ type: 'nameDone' });
          }}
        >
          <Field
            label={t('desktop:device.nameLabel')}
            value={name}
            maxLength={DEVICE_NAME_MAX}
            autoFocus
            onChange={(e) => setName(e.target.value.slice(0, DEVICE_NAME_MAX))}
            data-e2e="device-name"
          />
          <div className="auth-actions">
            <Button type="submit" variant="primary" size="lg" block iconRight="chevron-right" data-e2e="device-name-continue">
              {t('common.continue')}
            </Button>
            <Button variant="ghost" block onClick={() => navigate({ to: '/home' })} data-e2e="device-skip">
              {t('pin.setup.skip')}
            </Button>
          </div>
        </form>
      </section>
    );
  }

  if (state.step === 'otp') {
    return (
      <section className="auth-screen auth-bare-card" data-e2e="screen-device-register" data-step="otp">
        <h1 className="auth-title">{t('pin.code.title')}</h1>
        <p className="auth-lead">{t('pin.code.body')}</p>
        {errorNote}
        <div className="auth-otp" data-e2e="device-otp">
          <OtpInput
            length={6}
            value={state.otp}
            onChange={(otp) => send({ type: 'otpChange', otp })}
            onComplete={(otp) => {
              send({ type: 'otpChange', otp });
              send({ type: 'otpSubmit' });
            }}
            disabled={state.busy}
            autoFocus
            label={t('pin.code.title')}
            error={state.error !== null}
          />
        </div>
        <div className="auth-actions">
          <Button
            variant="primary"
            size="lg"
            block
            disabled={state.otp.length < 6}
            loading={state.busy}
            onClick={() => send({ type: 'otpSubmit' })}
            data-e2e="device-otp-continue"
          >
            {t('common.continue')}
          </Button>
          {/* A code step that cannot succeed (the device limit, say) must not trap the user. */}
          <Button variant="ghost" block disabled={state.busy} onClick={() => navigate({ to: '/home' })} data-e2e="device-skip">
            {t('pin.setup.skip')}
          </Button>
        </div>
      </section>
    );
  }

  const confirming = state.step === 'confirm';
  return (
    <section className="auth-screen auth-screen--center auth-bare-card" data-e2e="screen-device-register" data-step={state.step}>
      <span className="auth-chip">{t('pin.setup.step', { n: 2, total: 2 })}</span>
      <h1 className="auth-title">{t(confirming ? 'pin.setup.confirmTitle' : 'pin.setup.title')}</h1>
      <p className="auth-lead">{t(confirming ? 'pin.setup.confirmSubtitle' : 'pin.setup.subtitle')}</p>
      {state.notice === 'mismatch' && (
        <Note tone="danger">
          <span data-e2e="device-mismatch">{t('pin.setup.mismatch')}</span>
        </Note>
      )}
      {errorNote}
      <PinPad
        key={`${state.step}-${entryKey}`}
        onComplete={(pin) => send({ type: 'pinComplete', pin })}
        disabled={state.busy}
        shake={state.shaking}
        hint={t('desktop:device.keyboardHint')}
      />
      {/* Never a trap: a registration refused at this step (the device limit) leaves the user here. */}
      <div className="auth-actions">
        <Button variant="ghost" block disabled={state.busy} onClick={() => navigate({ to: '/home' })} data-e2e="device-skip">
          {t('pin.setup.skip')}
        </Button>
      </div>
    </section>
  );
}
