import { useEffect, useState } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, CopyButton, Dialog, Icon, toast } from '../../../shared/ui';
import { forgetDeviceInCore, hasCore, signOutOfCore } from '../../../data/auth/coreSession';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { setDeviceRegistered } from '../../../data/auth/authSlice';
import { fetchUserProfile } from '../../../data/profile/profileSlice';
import { selectTwoFactorOn } from '../../../data/profile/selectors';
import { ProfileSubnav, Row, Section } from '../ProfileSubnav';

export function ProfileScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const user = useAppSelector((s) => s.auth.user);
  const profile = useAppSelector((s) => s.profile.userProfile);
  const emailPending = useAppSelector((s) => s.auth.emailPending);
  const registered = useAppSelector((s) => s.auth.deviceRegistered === true);
  const twoFactorOn = useAppSelector(selectTwoFactorOn);
  const [dialog, setDialog] = useState<'logout' | 'forget' | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void dispatch(fetchUserProfile());
  }, [dispatch]);

  const email = user?.email ?? profile?.email ?? '';
  const uid = user?.uid || profile?.uid || '';
  const verified = !emailPending && user?.state !== 'pending';

  async function signOut() {
    setBusy(true);
    try {
      await signOutOfCore();
      setDialog(null);
      void navigate({ to: '/welcome' });
    } catch {
      setDialog(null);
      toast.error(t('common.error'));
    } finally {
      setBusy(false);
    }
  }

  async function forget() {
    setBusy(true);
    try {
      await forgetDeviceInCore();
      dispatch(setDeviceRegistered(false));
      toast.success(t('desktop:device.forgotten'));
    } catch {
      toast.error(t('common.error'));
    } finally {
      setBusy(false);
      setDialog(null);
    }
  }

  return (
    <ProfileSubnav active="account">
      <Section title={t('profile.sections.account')} e2e="profile-account">
        <Row icon="user" title={email || '—'} sub={<span className={verified ? 'ui-text--ok' : 'profile-warn'}>{t(verified ? 'profile.emailVerified' : 'profile.emailPending')}</span>} e2e="profile-email" />
        <Row icon="key-round" title={t('profile.uid')} sub={<span className="ui-mono-value" data-e2e="profile-uid">{uid || '—'}</span>}>
          {uid && <CopyButton text={uid} size="sm" variant="ghost" label={t('common.copy')} copiedLabel={t('common.copied')} clearAfterS={0} toast={false} />}
        </Row>
        <Row icon="shield" title={t('profile.rows.security')} sub={t(twoFactorOn ? 'profile.rows.twofaOn' : 'profile.rows.twofaOff')}>
          <Link to="/profile/security" className="ui-row__link">
            {t('profile.rows.security')}
            <Icon name="chevron-right" size={16} />
          </Link>
        </Row>
        <Row
          icon="monitor"
          title={t('desktop:device.nameTitle')}
          sub={registered ? <span className="ui-text--ok">{t('desktop:device.registered')}</span> : t('desktop:home.trustDeviceSub')}
        >
          {registered ? (
            <Button size="sm" variant="secondary" onClick={() => setDialog('forget')} data-e2e="profile-forget">
              {t('desktop:device.forget')}
            </Button>
          ) : (
            <Button size="sm" variant="secondary" onClick={() => void navigate({ to: '/device-register' })} data-e2e="profile-trust">
              {t('desktop:home.start')}
            </Button>
          )}
        </Row>
      </Section>

      <Section e2e="profile-signout">
        <Row icon="log-out" title={t('profile.logout.cta')} sub={t('profile.logout.body')}>
          <Button size="sm" variant="danger" onClick={() => setDialog('logout')} disabled={!hasCore()} data-e2e="profile-logout">
            {t('profile.logout.cta')}
          </Button>
        </Row>
      </Section>

      <Section e2e="profile-delete">
        <Row icon="trash-2" title={t('account.delete.row')} sub={t('account.delete.rowSub')}>
          <Link to="/profile/delete-account" className="ui-row__link profile-link--danger" data-e2e="delete-account-link">
            {t('account.delete.row')}
            <Icon name="chevron-right" size={16} />
          </Link>
        </Row>
      </Section>

      <ConfirmDialog
        open={dialog === 'logout'}
        busy={busy}
        title={t('profile.logout.title')}
        body={t('profile.logout.body')}
        confirmLabel={t('profile.logout.confirm')}
        confirmTag="profile-logout-confirm"
        onConfirm={() => void signOut()}
        onClose={() => setDialog(null)}
      />

      <ConfirmDialog
        open={dialog === 'forget'}
        busy={busy}
        title={t('desktop:device.forget')}
        body={t('desktop:device.forgetBody')}
        confirmLabel={t('desktop:device.forget')}
        confirmTag="profile-forget-confirm"
        onConfirm={() => void forget()}
        onClose={() => setDialog(null)}
      />
    </ProfileSubnav>
  );
}

interface ConfirmDialogProps {
  open: boolean;
  busy: boolean;
  title: string;
  body: string;
  confirmLabel: string;
  confirmTag: string;
  onConfirm(): void;
  onClose(): void;
}

// A small danger confirmation: cancel, or the action; not dismissible while the action runs.
function ConfirmDialog({ open, busy, title, body, confirmLabel, confirmTag, onConfirm, onClose }: ConfirmDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={title}
      size="sm"
      dismissible={!busy}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button variant="danger" onClick={onConfirm} loading={busy} data-e2e={confirmTag}>
            {confirmLabel}
          </Button>
        </>
      }
    >
      <p className="ui-dialog__text">{body}</p>
    </Dialog>
  );
}
