import { useEffect, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, Icon, toast } from '../../../shared/ui';
import { formatDate } from '../../../shared/format/formatters';
import { signOutOfCore } from '../../../data/auth/coreSession';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { readVaultRegistration } from '../../../data/auth/authSlice';
import { fetchDevices, fetchDeviceSessions, revokeSession, type Device, type DeviceSession } from '../../../data/devices/devicesSlice';
import { removeDevice } from '../securityActions';
import { ProfileSubnav, Section } from '../../profile';
import { deviceIcon, maskIp, sessionClientLabel } from '../securityLogic';
import '../security.css';

type Pending = { kind: 'device'; item: Device } | { kind: 'session'; item: DeviceSession } | null;

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function when(value: unknown, lang: string): string | null {
  const at = typeof value === 'number' ? value : typeof value === 'string' && value ? Date.parse(value) : NaN;
  if (!Number.isFinite(at)) return null;
  return formatDate(at, 'dayTime', lang);
}

export function DevicesScreen() {
  const { t, i18n } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const devices = useAppSelector((s) => s.devices.items);
  const sessions = useAppSelector((s) => s.devices.sessions);
  const loading = useAppSelector((s) => s.devices.isLoading);
  const [thisUid, setThisUid] = useState<string | null>(null);
  const [pending, setPending] = useState<Pending>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void dispatch(fetchDevices());
    void dispatch(fetchDeviceSessions());
    let alive = true;
    void readVaultRegistration().then((registration) => alive && setThisUid(registration?.deviceUid ?? null));
    return () => {
      alive = false;
    };
  }, [dispatch]);

  const names = { app: t('desktop:app.name'), appClient: t('devices.appClient'), unknown: t('devices.unknownClient') };
  const deviceName = (d: Device) => text(d.name) || t('devices.unknownDevice');

  async function signOutHere() {
    await signOutOfCore().catch(() => undefined);
    void navigate({ to: '/welcome' });
  }

  async function confirm() {
    if (!pending || busy) return;
    setBusy(true);
    try {
      if (pending.kind === 'device') {
        const uid = pending.item.device_uid;
        const outcome = await dispatch(removeDevice({ uid, thisComputer: uid === thisUid })).unwrap();
        if (outcome === 'stale') return;
        if (outcome === 'removedThis') {
          setPending(null);
          void navigate({ to: '/welcome' });
          return;
        }
        if (outcome === 'unknown') {
          toast.error(t('devices.unknownOutcome'));
          return;
        }
        if (outcome === 'failed') throw new Error(outcome);
        toast.success(t('devices.revoked'));
      } else {
        await dispatch(revokeSession(pending.item.session_key)).unwrap();
        if (pending.item.current === true) {
          // The backend no longer knows this session: the core ends it too, so nothing is left
          // signed in behind the welcome page.
          setPending(null);
          await signOutHere();
          return;
        }
        toast.success(t('devices.sessionEnded'));
      }
      await Promise.all([dispatch(fetchDevices()), dispatch(fetchDeviceSessions())]);
      setPending(null);
    } catch {
      toast.error(t('common.error'));
    } finally {
      setBusy(false);
    }
  }

  let dialogTitle = '';
  let dialogText = '';
  if (pending?.kind === 'device') {
    dialogTitle = t('devices.revoke');
    dialogText = pending.item.device_uid === thisUid ? t('devices.revokeCurrentWarning') : t('devices.revokeConfirm', { name: deviceName(pending.item) });
  } else if (pending?.kind === 'session') {
    dialogTitle = t('devices.endSession');
    dialogText = pending.item.current === true ? t('devices.endCurrentSessionWarning') : t('devices.endSessionConfirm');
  }

  return (
    <ProfileSubnav active="devices">
      <Section title={t('devices.registeredDevices')} e2e="devices-list">
        {devices.length === 0 ? (
          <div className="dev-empty">
            <div className="ui-row__title">{t('devices.noDevices')}</div>
            <div className="ui-row__sub">{t('devices.noDevicesBody')}</div>
            <Button size="sm" variant="secondary" onClick={() => void navigate({ to: '/device-register' })}>
              {t('security.pin.create')}
            </Button>
          </div>
        ) : (
          devices.map((d) => {
            const mine = d.device_uid === thisUid;
            const used = when(d.last_used_at, i18n.language);
            return (
              <div className="ui-row" key={d.device_uid} data-e2e={`device-${d.device_uid}`}>
                <span className={mine ? 'ui-row__icon ui-row__icon--ok' : 'ui-row__icon'} aria-hidden="true">
                  <Icon name={deviceIcon(d.platform, d.name)} size={18} />
                </span>
                <div className="ui-row__text">
                  <div className="ui-row__title">
                    {deviceName(d)}
                    {mine && <span className="ui-text--ok">{` · ${t('devices.thisDevice')}`}</span>}
                  </div>
                  <div className="ui-row__sub">
                    {t('devices.pinOnly')} · {used ? t('devices.lastUsedAt', { when: used }) : t('devices.neverUsed')}
                  </div>
                </div>
                <div className="ui-row__end">
                  <Button size="sm" variant="ghost" onClick={() => setPending({ kind: 'device', item: d })} data-e2e="device-remove">
                    {t('devices.revoke')}
                  </Button>
                </div>
              </div>
            );
          })
        )}
      </Section>

      <Section title={t('devices.activeSessions')} e2e="sessions-list">
        {sessions.length === 0 ? (
          <div className="ui-muted dev-empty">{loading ? '…' : t('devices.noSessions')}</div>
        ) : (
          sessions.map((s) => {
            const client = sessionClientLabel(text(s.user_agent), names);
            const expires = typeof s.expire_time === 'number' ? when(s.expire_time * 1000, i18n.language) : null;
            return (
              <div className="ui-row" key={s.session_key} data-e2e={s.current === true ? 'session-current' : 'session'}>
                <span className="ui-row__icon" aria-hidden="true">
                  <Icon name={client.icon} size={18} />
                </span>
                <div className="ui-row__text">
                  <div className="ui-row__title">
                    {client.label}
                    {s.current === true && <span className="ui-pill dev-current">{t('devices.current')}</span>}
                  </div>
                  <div className="ui-row__sub">
                    {expires ? t('devices.expires', { when: expires }) : '—'} · <span className="ui-mono-value">{maskIp(text(s.user_ip))}</span>
                  </div>
                </div>
                <div className="ui-row__end">
                  <Button size="sm" variant="ghost" onClick={() => setPending({ kind: 'session', item: s })} data-e2e="session-end">
                    {t('devices.endSession')}
                  </Button>
                </div>
              </div>
            );
          })
        )}
      </Section>
      <p className="ui-footnote">{t('devices.warn')}</p>

      <Dialog
        open={pending !== null}
        onClose={() => setPending(null)}
        title={dialogTitle}
        size="sm"
        dismissible={!busy}
        busy={busy}
        footer={
          <>
            <Button variant="secondary" onClick={() => setPending(null)} disabled={busy}>
              {t('common.cancel')}
            </Button>
            <Button variant="danger" loading={busy} onClick={() => void confirm()} data-e2e="devices-confirm">
              {dialogTitle}
            </Button>
          </>
        }
      >
        <p className="ui-dialog__text">{dialogText}</p>
      </Dialog>
    </ProfileSubnav>
  );
}
