import { useTranslation } from 'react-i18next';
import { BrandMark, Button, CopyButton, openExternalLink, toast, useAppInfo, useLogExport } from '../../../shared/ui';
import { PRODUCT_SITE, SUPPORT_EMAIL, WEB_HOST } from '../../../api/endpoints';
import { getUpdateController, updatePercentText, useUpdateState, type UpdateState } from '../../../data/update';
import { ProfileSubnav, Row, Section } from '../ProfileSubnav';

type TFn = (key: string, options?: Record<string, unknown>) => string;

// The core's failure texts are English and technical (they go to the log as they are); the status
// line names what went wrong in the page's language.
export function updateFailureText(state: Extract<UpdateState, { phase: 'error' }>, t: TFn): string {
  if (state.installed) return t('desktop:about.failedRestart');
  if (/signature|signed as/i.test(state.message)) return t('desktop:about.failedSignature');
  if (/request to |timed out|with status/i.test(state.message)) return t('desktop:about.failedDownload');
  return t('desktop:about.failedInstall');
}

export function updateStatusText(state: UpdateState, t: TFn): string {
  switch (state.phase) {
    case 'available':
      return t('desktop:about.updateAvailable', { version: state.info.version });
    case 'downloading':
      return t('desktop:shell.updateDownloading', { pct: updatePercentText(state) });
    case 'installing':
      return t('desktop:shell.updateInstalling');
    case 'error':
      if (state.info) return t('desktop:shell.updateFailed', { message: updateFailureText(state, t) });
      return t('desktop:about.updatesSub');
    default:
      return t('desktop:about.updatesSub');
  }
}

export function AboutScreen() {
  const { t } = useTranslation();
  const info = useAppInfo();
  const { available: shell, exporting, exportLogs } = useLogExport();
  const update = useUpdateState();

  const dash = (v: unknown) => (typeof v === 'string' && v ? v : '—');
  const version = info.version ? t('profile.version', { version: info.version }) : '—';
  const platform = [info.platform, info.build].filter((v) => typeof v === 'string' && v).join(' · ');

  async function check() {
    const controller = getUpdateController();
    if (!controller) return;
    const result = await controller.check(true);
    if (result === 'none') toast.success(t('desktop:about.upToDate'));
    else if (result === 'error') toast.error(t('desktop:about.updateFailed'));
  }

  const link = (path: string) => void openExternalLink(`${PRODUCT_SITE}${path}`, t('txDetail.openFailed'));
  const busyPhase = update.phase === 'downloading' || update.phase === 'installing';

  let updateButton;
  if (update.phase === 'available') {
    updateButton = (
      <Button size="sm" variant="primary" onClick={() => void getUpdateController()?.install()} data-e2e="about-update-install">
        {t('desktop:about.install')}
      </Button>
    );
  } else if (update.phase === 'error' && update.info) {
    updateButton = (
      <Button size="sm" variant="secondary" onClick={() => getUpdateController()?.retry()} data-e2e="about-update-retry">
        {t('common.retry')}
      </Button>
    );
  } else {
    updateButton = (
      <Button size="sm" variant="secondary" loading={update.phase === 'checking'} disabled={!shell || busyPhase} onClick={() => void check()} data-e2e="about-check-updates">
        {t('desktop:about.checkUpdates')}
      </Button>
    );
  }

  return (
    <ProfileSubnav active="about">
      <Section e2e="about-identity">
        <div className="profile-identity">
          <BrandMark size={48} />
          <div>
            <div className="profile-identity__name">{t('desktop:app.name')}</div>
            <div className="ui-muted" data-e2e="about-version">
              {version}
              {info.build === 'qa' ? ' · QA' : ''}
            </div>
          </div>
        </div>
        <Row title={t('desktop:about.platform')} sub={dash(platform)} />
        <Row title={t('desktop:about.host')} sub={<span className="ui-mono-value">{dash(info.apiHost)}</span>} />
        <Row title={t('desktop:about.userAgent')} sub={<span className="ui-mono-value">{dash(info.userAgent)}</span>} />
      </Section>

      <Section title={t('desktop:about.links')} e2e="about-links">
        <div className="about-links">
          <Button size="sm" variant="secondary" iconRight="external-link" onClick={() => link('/')}>
            {WEB_HOST}
          </Button>
          <Button size="sm" variant="secondary" iconRight="external-link" onClick={() => link('/legal/privacy')}>
            {t('desktop:about.privacy')}
          </Button>
          <Button size="sm" variant="secondary" iconRight="external-link" onClick={() => link('/legal/terms')}>
            {t('desktop:about.terms')}
          </Button>
        </div>
        <Row icon="life-buoy" title={t('desktop:about.support')} sub={<span className="ui-mono-value">{SUPPORT_EMAIL}</span>}>
          <CopyButton text={SUPPORT_EMAIL} size="sm" variant="ghost" label={t('common.copy')} copiedLabel={t('common.copied')} clearAfterS={0} toast={false} />
        </Row>
      </Section>

      <Section title={t('desktop:about.diagnostics')}>
        <Row icon="download" title={t('desktop:about.exportLogs')} sub={t('desktop:about.exportLogsSub')}>
          <Button size="sm" variant="secondary" loading={exporting} disabled={!shell} onClick={() => void exportLogs()} data-e2e="export-logs">
            {t('desktop:about.exportLogs')}
          </Button>
        </Row>
      </Section>

      <Section title={t('desktop:about.updates')}>
        <Row icon="refresh-cw" title={t('desktop:about.updates')} sub={
            <span data-e2e="about-update-status" title={update.phase === 'error' && update.info ? update.message : undefined}>
              {updateStatusText(update, t as TFn)}
            </span>
          }>
          {updateButton}
        </Row>
      </Section>
    </ProfileSubnav>
  );
}
