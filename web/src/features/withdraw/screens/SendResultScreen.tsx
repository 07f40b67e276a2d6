import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { SendResultSearch } from '../../../shared/searchParams';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { Button } from '../../../shared/ui/Button';
import { ResultCard } from '../../../shared/ui/ResultCard';
import { txDetailKey } from '../../activity';
import type { Transaction } from '../../../data/transactions/transactionsSlice';
import '../send.css';

// The history detail key of the withdrawal, from its currency and creation time.
function withdrawDetailKey(currency: string, createdAt: string): string | null {
  if (!Number.isFinite(Date.parse(createdAt))) return null;
  return txDetailKey({ type: 'withdraw', currency, created_at: createdAt } as Transaction);
}

export function SendResultScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const s = useSearch({ strict: false }) as SendResultSearch;
  const approval = s.status === 'approval';
  const amount = s.amount ?? '';
  const network = s.network ?? '';
  const key = s.currency && s.createdAt ? withdrawDetailKey(s.currency, s.createdAt) : null;
  return (
    <ResultCard
      className="sd-page"
      data-e2e="send-result"
      tone={approval ? 'warn' : 'ok'}
      icon={approval ? 'clock' : 'circle-check'}
      title={approval ? t('result.withdraw.titleApproval') : t('result.withdraw.title')}
      body={approval ? t('result.withdraw.bodyApproval', { amount, network }) : t('result.withdraw.bodyNetwork', { amount, network })}
      actions={
        <>
          {key && (
            <Button icon="history" onClick={() => void navigate({ to: '/history/$key', params: { key } })} data-e2e="send-track">
              {t('result.track')}
            </Button>
          )}
          <Button variant="primary" onClick={() => void navigate({ to: '/home' })} data-e2e="send-done">
            {t('result.done')}
          </Button>
        </>
      }
    >
      {/* Both states still wait (for approval, for the network): the history's pending tone. */}
      <p className="ui-result__status ui-text--warn" data-e2e="send-result-status">
        {approval ? t('result.withdraw.statusApproval') : t('result.withdraw.statusNetwork')}
      </p>
      <dl className="ui-facts sd-facts ui-result__facts">
        <div className="sd-facts__wide">
          <dt>{t('result.recipient')}</dt>
          <dd>
            {s.name && <strong>{s.name}</strong>}
            {s.address && <AddressChunks address={s.address} />}
          </dd>
        </div>
        <div>
          <dt>{t('result.network')}</dt>
          <dd>{network}</dd>
        </div>
        {s.gross && (
          <div>
            <dt>{t('withdraw.review.debitLabel')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-gross">
              {s.gross}
            </dd>
          </div>
        )}
        {s.note && (
          <div>
            <dt>{t('result.note')}</dt>
            <dd>{s.note}</dd>
          </div>
        )}
      </dl>
      {s.saved === '1' && s.name && <p className="ui-muted ui-small">{t('result.withdraw.savedAs', { name: s.name })}</p>}
    </ResultCard>
  );
}
