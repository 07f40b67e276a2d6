// At most one strip above the top bar: offline, service down, or the update's progress.
import { useTranslation } from 'react-i18next';
import { Button, Icon, type IconName } from '../../shared/ui';
import { useAppSelector } from '../../shared/store/hooks';
import type { RootState } from '../store';
import type { ConnectivityView } from '../wiring/useConnectivityState';
import { getUpdateController, updatePercentText, type UpdateState } from '../../data/update';

interface Strip {
  tone: 'offline' | 'warning' | 'info';
  icon?: IconName;
  text: string;
  polite?: boolean;
  update?: boolean;
}

// The signed-in user has a send or a conversion whose outcome is not known yet: its own note says
// what to do, and no strip beside it tells the user to try again.
export function selectMoneyInDoubt(state: RootState): boolean {
  const uid = state.auth.user?.uid || null;
  const held = state.withdraw.unresolved;
  return (uid !== null && held.uid === uid && held.records.length > 0) || state.convert.acceptCheck !== null;
}

export function chooseStrip(t: (k: string, o?: Record<string, unknown>) => string, net: ConnectivityView, update: UpdateState, moneyInDoubt = false): Strip | null {
  if (!net.online) return { tone: 'offline', icon: 'wifi-off', text: t('desktop:shell.offline') };
  if (net.service === 'down') return { tone: 'warning', icon: 'triangle-alert', text: t(moneyInDoubt ? 'desktop:shell.serviceDownQuiet' : 'desktop:shell.serviceDown') };
  if (update.phase === 'available' && !update.dismissed) {
    return { tone: 'info', icon: 'download', text: t('desktop:shell.updateAvailable', { version: update.info.version }), update: true };
  }
  if (update.phase === 'downloading') {
    return { tone: 'info', icon: 'download', text: t('desktop:shell.updateDownloading', { pct: updatePercentText(update) }), polite: true };
  }
  if (update.phase === 'installing') return { tone: 'info', icon: 'refresh-cw', text: t('desktop:shell.updateInstalling'), polite: true };
  return null;
}

export function StatusStrip({ net, update }: { net: ConnectivityView; update: UpdateState }) {
  const { t } = useTranslation();
  const moneyInDoubt = useAppSelector(selectMoneyInDoubt);
  const strip = chooseStrip(t, net, update, moneyInDoubt);
  if (!strip) return null;
  const controller = getUpdateController();
  return (
    <div className={`shell-strip shell-strip--${strip.tone}`} data-e2e="status-strip" data-tone={strip.tone} aria-live={strip.polite ? 'polite' : undefined} role={strip.polite ? 'status' : undefined}>
      {strip.icon && <Icon name={strip.icon} size={16} />}
      <span className="shell-strip__text">{strip.text}</span>
      {strip.update && controller && (
        <>
          <Button size="sm" variant="secondary" onClick={() => void controller.install()}>
            {t('desktop:shell.updateInstall')}
          </Button>
          <button type="button" className="shell-strip__close" aria-label={t('desktop:shell.updateLater')} title={t('desktop:shell.updateLater')} onClick={() => controller.dismiss()}>
            <Icon name="x" size={16} />
          </button>
        </>
      )}
    </div>
  );
}
