import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { SendResultSearch } from '../../../shared/searchParams';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { Button } from '../../../shared/ui/Button';
import { Icon } from '../../../shared/ui/Icon';
import { cx } from '../../../shared/ui/cx';
import { txDetailKey } from '../../activity';
import type { Transaction } from '../../../data/transactions/transactionsSlice';
import '../../wallet/wallet.css';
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
    <div className="wl-page sd-page sd-result" data-e2e="send-result">
      <section className="ui-card wl-card sd-result__card">
        <span className={cx('sd-result__disc', approval ? 'ui-tone--amber' : 'ui-tone--green')}>
          <Icon name={approval ? 'clock' : 'circle-check'} size={32} />
        </span>
        <h1 className="sd-result__title">{approval ? t('result.withdraw.titleApproval') : t('result.withdraw.title')}</h1>
        <p className="wl-muted sd-result__body">
          {approval ? t('result.withdraw.bodyApproval', { amount, network }) : t('result.withdraw.bodyNetwork', { amount, network })}
        </p>
        <p className={cx('sd-result__status', approval ? 'sd-tone--warning' : 'sd-tone--ok')} data-e2e="send-result-status">
          {approval ? t('result.withdraw.statusApproval') : t('result.withdraw.statusNetwork')}
        </p>
        <dl className="wl-facts sd-facts sd-result__facts">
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
        {s.saved === '1' && s.name && <p className="wl-muted wl-small">{t('result.withdraw.savedAs', { name: s.name })}</p>}
        <div className="sd-result__actions">
          {key && (
            <Button icon="history" onClick={() => void navigate({ to: '/history/$key', params: { key } })} data-e2e="send-track">
              {t('result.track')}
            </Button>
          )}
          <Button variant="primary" onClick={() => void navigate({ to: '/home' })} data-e2e="send-done">
            {t('result.done')}
          </Button>
        </div>
      </section>
    </div>
  );
}
