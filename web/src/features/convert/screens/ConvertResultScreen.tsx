import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { ConvertResultSearch } from '../../../shared/searchParams';
import { Button } from '../../../shared/ui/Button';
import { ResultCard } from '../../../shared/ui/ResultCard';
import '../convert.css';

export function ConvertResultScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const s = useSearch({ strict: false }) as ConvertResultSearch;
  const unknown = s.status === 'unknown';
  const received = s.received ?? '';
  return (
    <ResultCard
      className="cv-page cv-result"
      data-e2e="convert-result"
      tone={unknown ? 'warn' : 'ok'}
      icon={unknown ? 'circle-help' : 'circle-check'}
      disc="lg"
      title={unknown ? t('convert.result.unknownTitle') : t('convert.result.title')}
      body={unknown ? t('convert.result.unknownBody') : t('convert.result.body', { received })}
      actions={
        <>
          <Button icon="arrow-left-right" onClick={() => void navigate({ to: '/convert' })} data-e2e="cv-again">
            {t('convert.result.again')}
          </Button>
          <Button variant="primary" onClick={() => void navigate({ to: '/assets' })} data-e2e="cv-wallet">
            {t('convert.result.wallet')}
          </Button>
        </>
      }
    >
      <dl className="ui-facts cv-facts ui-result__facts">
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
          <dd className={unknown ? 'ui-text--warn' : 'ui-text--ok'} data-e2e="cv-result-status">
            {unknown ? t('convert.result.unknown') : t('convert.result.done')}
          </dd>
        </div>
      </dl>
    </ResultCard>
  );
}
