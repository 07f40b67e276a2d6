// At most one strip above the top bar: offline, service down, or the update's progress.
import { useTranslation } from 'react-i18next';
import { Button, Icon, type IconName } from '../../shared/ui';
import type { ConnectivityView } from '../wiring/useConnectivityState';
import { getUpdateController, updatePercentText, type UpdateState } from '../../data/update';

interface Strip {
  tone: 'offline' | 'warning' | 'info';
  icon?: IconName;
  text: string;
  polite?: boolean;
  update?: boolean;
}

export function chooseStrip(t: (k: string, o?: Record<string, unknown>) => string, net: ConnectivityView, update: UpdateState): Strip | null {
  if (!net.online) return { tone: 'offline', icon: 'wifi-off', text: t('desktop:shell.offline') };
  if (net.service === 'down') return { tone: 'warning', icon: 'triangle-alert', text: t('desktop:shell.serviceDown') };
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
  const strip = chooseStrip(t, net, update);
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
