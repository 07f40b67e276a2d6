import { useNavigate, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import type { SendResultSearch } from '../../../shared/searchParams';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { Button } from '../../../shared/ui/Button';
import { ResultCard } from '../../../shared/ui/ResultCard';
import { cx } from '../../../shared/ui/cx';
import { Note } from '../../../shared/ui/Note';
import type { IconName } from '../../../shared/ui/icons';
import { txDetailKey } from '../../activity';
import type { Transaction } from '../../../data/transactions/transactionsSlice';
import { shallowEqual } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { formatAmount, formatDate } from '../../../shared/format/formatters';
import { selectEarlierOf } from '../unresolved';
import { withdrawActions } from '../withdrawSlice';
import { EarlierSendNote } from './SendParts';
import '../send.css';
import { coinOf } from '../../../shared/coins';

// The history detail key of the withdrawal, from its currency and creation time.
function withdrawDetailKey(currency: string, createdAt: string): string | null {
  if (!Number.isFinite(Date.parse(createdAt))) return null;
  return txDetailKey({ type: 'withdraw', currency, created_at: createdAt } as Transaction);
}

type Status = 'network' | 'approval' | 'done' | 'failed' | 'held' | 'received';
type Tone = 'ok' | 'warn' | 'danger';

// Each status's look and texts: only a send on the network awaits its confirmation. The status
// line of a send that still waits has the history's pending tone, whatever the card's.
const LOOK: Record<Status, { tone: Tone; line: Tone; icon: IconName; title: string; body: string; status: string }> = {
  network: { tone: 'ok', line: 'warn', icon: 'circle-check', title: 'title', body: 'bodyNetwork', status: 'statusNetwork' },
  done: { tone: 'ok', line: 'ok', icon: 'circle-check', title: 'title', body: 'bodyDone', status: 'statusDone' },
  approval: { tone: 'warn', line: 'warn', icon: 'clock', title: 'titleApproval', body: 'bodyApproval', status: 'statusApproval' },
  received: { tone: 'warn', line: 'warn', icon: 'clock', title: 'titleApproval', body: 'bodyReceived', status: 'statusReceived' },
  failed: { tone: 'danger', line: 'danger', icon: 'circle-x', title: 'titleFailed', body: 'bodyFailed', status: 'statusFailed' },
  held: { tone: 'warn', line: 'warn', icon: 'lock', title: 'titleHeld', body: 'bodyHeld', status: 'statusHeld' },
};

const statusOf = (value: string | undefined): Status => (value && Object.hasOwn(LOOK, value) ? (value as Status) : 'received');

const TEXT_TONE: Record<Tone, string> = { ok: 'ui-text--ok', warn: 'ui-text--warn', danger: 'ui-text--danger' };

export function SendResultScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const s = useSearch({ strict: false }) as SendResultSearch;
  // The same send found made: it is the earlier send, told as such, with nothing new sent.
  const sameEarlier = s.earlier === '1';
  const look = LOOK[statusOf(s.status)];
  const amount = s.amount ?? '';
  const network = s.network ?? '';
  const key = s.currency && s.createdAt ? withdrawDetailKey(s.currency, s.createdAt) : null;
  const dispatch = useAppDispatch();
  // Earlier sends found on the way to this one, told as themselves (amounts in the result's ticker).
  const earlierFound = useAppSelector((state) => selectEarlierOf(state, s.currency ?? ''), shallowEqual);

  return (
    <ResultCard
      className="sd-page"
      data-e2e="send-result"
      tone={look.tone}
      icon={look.icon}
      title={sameEarlier ? t('result.withdraw.titleEarlier') : t(`result.withdraw.${look.title}`)}
      body={
        sameEarlier
          ? t('result.withdraw.bodyEarlier', { amount: s.gross || amount, time: formatDate(s.createdAt, 'dayTime', i18n.language) })
          : t(`result.withdraw.${look.body}`, { amount, network })
      }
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
      <p className={cx('ui-result__status', TEXT_TONE[look.line])} data-e2e="send-result-status" data-status={statusOf(s.status)}>
        {t(`result.withdraw.${look.status}`)}
      </p>
      {sameEarlier && (
        <Note tone="info">
          <span data-e2e="send-result-earlier">{t('result.withdraw.earlier')}</span>
        </Note>
      )}
      {earlierFound.map((notice) => (
        <EarlierSendNote
          key={notice.key}
          notice={notice}
          amountText={formatAmount(notice.gross, 8, { lang: i18n.language, code: coinOf(notice.currency).toUpperCase(), trimZeros: true })}
          current={sameEarlier || look.tone === 'danger' ? null : s.gross || amount}
          onDismiss={() => dispatch(withdrawActions.earlierDismissed(notice.key))}
          onHistory={() => void navigate({ to: '/history' })}
        />
      ))}
      {s.reviewed && (
        <Note tone="warn">
          <span data-e2e="send-result-differs">{t('result.withdraw.differs', { fee: s.fee ?? '', amount, reviewed: s.reviewed })}</span>
        </Note>
      )}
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
        {s.fee && (
          <div>
            <dt>{t('withdraw.fee')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-fee">
              {s.fee}
            </dd>
          </div>
        )}
        {amount && look.tone !== 'danger' && (
          <div>
            <dt>{t('withdraw.receive')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-net">
              {amount}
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
