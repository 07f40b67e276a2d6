import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { ConvertResultSearch } from '../../../shared/searchParams';
import { Button } from '../../../shared/ui/Button';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import '../../wallet/wallet.css';
import '../convert.css';

export function ConvertResultScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const s = useSearch({ strict: false }) as ConvertResultSearch;
  const unknown = s.status === 'unknown';
  const received = s.received ?? '';
  return (
    <div className="wl-page cv-page cv-result" data-e2e="convert-result">
      <section className="ui-card wl-card cv-result__card">
        <span className={cx('cv-result__disc', unknown ? 'ui-tone--amber' : 'ui-tone--green')}>
          <Icon name={unknown ? 'circle-help' : 'circle-check'} size={32} />
        </span>
        <h1 className="cv-result__title">{unknown ? t('convert.result.unknownTitle') : t('convert.result.title')}</h1>
        <p className="wl-muted cv-result__body">{unknown ? t('convert.result.unknownBody') : t('convert.result.body', { received })}</p>
        <dl className="wl-facts cv-facts cv-result__facts">
          <div>
            <dt>{t('convert.result.sent')}</dt>
            <dd className="ui-tabular" data-e2e="cv-result-sent">
              {s.sent ?? ''}
            </dd>
          </div>
          <div>
            <dt>{t('convert.result.received')}</dt>
            <dd className="ui-tabular" data-e2e="cv-result-received">
              {received}
            </dd>
          </div>
          <div>
            <dt>{t('convert.rate')}</dt>
            <dd className="ui-tabular">{s.rate ?? ''}</dd>
          </div>
          <div>
            <dt>{t('convert.result.status')}</dt>
            <dd className={unknown ? 'cv-tone--warning' : 'cv-tone--ok'} data-e2e="cv-result-status">
              {unknown ? t('convert.result.unknown') : t('convert.result.done')}
            </dd>
          </div>
        </dl>
        <div className="cv-result__actions">
          <Button icon="arrow-left-right" onClick={() => void navigate({ to: '/convert' })} data-e2e="cv-again">
            {t('convert.result.again')}
          </Button>
          <Button variant="primary" onClick={() => void navigate({ to: '/assets' })} data-e2e="cv-wallet">
            {t('convert.result.wallet')}
          </Button>
        </div>
      </section>
    </div>
  );
}
