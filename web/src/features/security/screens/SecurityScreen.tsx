import { useEffect, useState } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, Icon, Switch, toast } from '../../../shared/ui';
import { apiClient } from '../../../api/client';
import { PATHS } from '../../../api/endpoints';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { fetchDevices, fetchDeviceSessions } from '../../../data/devices/devicesSlice';
import { fetchUserProfile } from '../../../data/profile/profileSlice';
import { ProfileSubnav, Row, Section } from '../../profile';
import { selectTwoFactorOn } from '../../../data/profile/selectors';
import { PasswordDialog, PinDialog, TwofaDisableDialog, TwofaEnableDialog } from '../dialogs';
import { otherSessionCount, revokedSessionCount } from '../securityLogic';
import { reconcileThisDevice } from '../securityActions';
import { readVaultRegistration } from '../../../data/auth/authSlice';
import '../security.css';

type Open = 'password' | 'pin' | 'twofa' | 'twofaOff' | 'closeAll' | null;

export function SecurityScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const twoFactorOn = useAppSelector(selectTwoFactorOn);
  const registered = useAppSelector((s) => s.auth.deviceRegistered === true);
  const devices = useAppSelector((s) => s.devices.items);
  const sessions = useAppSelector((s) => s.devices.sessions);
  const [open, setOpen] = useState<Open>(null);
  const [closing, setClosing] = useState(false);

  useEffect(() => {
    void dispatch(fetchUserProfile());
    void dispatch(fetchDevices());
    void dispatch(fetchDeviceSessions());
  }, [dispatch]);

  // This computer's device, for whether this session signed in with it: the backend keeps only
  // the device the current session signed in with.
  const [thisDevice, setThisDevice] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    if (registered) void readVaultRegistration().then((r) => alive && setThisDevice(r?.deviceUid ?? null));
    else setThisDevice(null);
    return () => {
      alive = false;
    };
  }, [registered]);

  const protectedState = twoFactorOn && registered;
  const others = otherSessionCount(sessions);
  const current = sessions.find((s) => s.current === true);
  const endsThisPin = registered && thisDevice !== null && current !== undefined && current.device_uid !== thisDevice;

  async function closeOthers() {
    setClosing(true);
    try {
      const { data } = await apiClient.post(PATHS.devicesRevokeOthers);
      toast.success(t('security.closeAll.done', { n: revokedSessionCount(data) }));
      setOpen(null);
    } catch {
      toast.error(t('common.error'));
    } finally {
      // Answered or not, the lists say what was closed, and a registration the backend no longer
      // lists is forgotten here too.
      await Promise.all([dispatch(reconcileThisDevice()), dispatch(fetchDeviceSessions())]);
      setClosing(false);
    }
  }

  return (
    <ProfileSubnav active="security">
      <section className={protectedState ? 'sec-status sec-status--ok ui-card' : 'sec-status sec-status--warn ui-card'} data-e2e="sec-status">
        <span className="sec-status__icon" aria-hidden="true">
          <Icon name={protectedState ? 'shield-check' : 'shield-alert'} size={22} />
        </span>
        <div>
          <div className="sec-status__title">{t(protectedState ? 'security.status.ok' : 'security.status.improve')}</div>
          <div className="ui-muted">
            {t(twoFactorOn ? 'security.status.twofaOn' : 'security.status.twofaOff')}
            {' · '}
            {t(registered ? 'security.status.pinOn' : 'security.status.pinOff')}
          </div>
        </div>
      </section>

      <Section title={t('security.sections.login')}>
        <Row icon="lock-keyhole" title={t('security.pin.title')} sub={t(registered ? 'security.pin.subOn' : 'security.pin.subOff')}>
          {registered ? (
            <Button size="sm" variant="secondary" onClick={() => setOpen('pin')} data-e2e="sec-pin">
              {t('security.pin.change')}
            </Button>
          ) : (
            <Button size="sm" variant="secondary" onClick={() => void navigate({ to: '/device-register' })} data-e2e="sec-pin-create">
              {t('security.pin.create')}
            </Button>
          )}
        </Row>
      </Section>

      <Section title={t('security.sections.verification')}>
        <Row icon="key-round" title={t('security.twofa.title')} sub={t(twoFactorOn ? 'security.twofa.subOn' : 'security.twofa.subOff')}>
          {twoFactorOn ? (
            <>
              <span className="ui-pill" data-e2e="sec-twofa-active">
                {t('security.twofa.active')}
              </span>
              <Button size="sm" variant="ghost" onClick={() => setOpen('twofaOff')} data-e2e="sec-twofa-off">
                {t('twofa.disable.cta')}
              </Button>
            </>
          ) : (
            <Button size="sm" variant="primary" onClick={() => setOpen('twofa')} data-e2e="sec-twofa">
              {t('pin.twofaFirst.cta')}
            </Button>
          )}
        </Row>
        <Row icon="shield" title={t('security.withdrawTwofa.title')} sub={t('security.withdrawTwofa.sub')}>
          <Switch checked disabled onChange={() => undefined} ariaLabel={t('security.withdrawTwofa.title')} />
        </Row>
      </Section>

      <Section title={t('security.sections.devices')}>
        <Row icon="monitor" title={t('security.devices.title')} sub={`${t('devices.registeredDevices')} · ${devices.length}`}>
          <Link to="/profile/devices" className="ui-row__link">
            {t('common.all')}
          </Link>
        </Row>
        <Row icon="key-round" title={t('security.password.title')} sub={t('security.password.sub')}>
          <Button size="sm" variant="secondary" onClick={() => setOpen('password')} data-e2e="sec-password">
            {t('security.passwordChange.submit')}
          </Button>
        </Row>
      </Section>

      <Section>
        <Row icon="log-out" title={t('security.closeAll.cta')} sub={t('devices.warn')}>
          <Button size="sm" variant="danger" onClick={() => setOpen('closeAll')} data-e2e="sec-close-all">
            {t('security.closeAll.cta')}
          </Button>
        </Row>
      </Section>

      <PasswordDialog open={open === 'password'} onClose={() => setOpen(null)} />
      <PinDialog open={open === 'pin'} onClose={() => setOpen(null)} />
      <TwofaEnableDialog open={open === 'twofa'} onClose={() => setOpen(null)} />
      <TwofaDisableDialog open={open === 'twofaOff'} onClose={() => setOpen(null)} />
      <Dialog
        open={open === 'closeAll'}
        onClose={() => setOpen(null)}
        title={t('security.closeAll.title')}
        size="sm"
        dismissible={!closing}
        busy={closing}
        footer={
          <>
            <Button variant="secondary" onClick={() => setOpen(null)} disabled={closing}>
              {t('common.cancel')}
            </Button>
            <Button variant="danger" loading={closing} onClick={() => void closeOthers()} data-e2e="sec-close-all-confirm">
              {t('security.closeAll.confirm')}
            </Button>
          </>
        }
      >
        <p className="ui-dialog__text">{t('security.closeAll.body', { n: others })}</p>
        {endsThisPin && (
          <p className="ui-dialog__text" data-e2e="sec-close-all-ends-pin">
            {t('security.closeAll.endsPin')}
          </p>
        )}
      </Dialog>
    </ProfileSubnav>
  );
}
