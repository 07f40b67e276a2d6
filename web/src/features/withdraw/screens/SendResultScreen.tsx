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
import { EarlierSendNote, shortAddress } from './SendParts';
import { coinOf } from '../../../shared/coins';
import '../send.css';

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
  const status = statusOf(s.status);
  const failed = status === 'failed';
  // Not gone out (failed, or on hold): nothing left the account for the network yet.
  const notOut = failed || status === 'held';
  const look = LOOK[status];
  const amount = s.amount ?? '';
  // What left the account (amount and fee): what every sentence names; the facts show the split.
  const debit = s.gross || amount;
  const network = s.network ?? '';
  const key = s.currency && s.createdAt ? withdrawDetailKey(s.currency, s.createdAt) : null;
  const dispatch = useAppDispatch();
  // Earlier sends found on the way to this one, told as themselves (amounts in the result's ticker).
  const earlierFound = useAppSelector((state) => selectEarlierOf(state, s.currency ?? ''), shallowEqual);
  const earlierText = (gross: string, currency: string) =>
    formatAmount(gross, 8, { lang: i18n.language, code: coinOf(currency).toUpperCase(), trimZeros: true });
  // This send and an earlier one both went out: the headline itself says so.
  const twice = sameEarlier || notOut ? null : (earlierFound.find((notice) => notice.outcome === 'created') ?? null);
  const openHistory = () => void navigate({ to: '/history' });

  let title: string;
  let body: string;
  if (twice) {
    title = t('result.withdraw.titleTwice');
    body = t('result.withdraw.bodyTwice', {
      earlier: earlierText(twice.gross, twice.currency),
      address: shortAddress(twice.address),
      time: formatDate(twice.at, 'dayTime', i18n.language),
      current: debit,
    });
  } else if (sameEarlier) {
    title = t('result.withdraw.titleEarlier');
    body = t('result.withdraw.bodyEarlier', { amount: debit, time: formatDate(s.createdAt, 'dayTime', i18n.language) });
  } else {
    title = t(`result.withdraw.${look.title}`);
    body = t(`result.withdraw.${look.body}`, { amount: debit, network });
  }

  return (
    <ResultCard
      className="sd-page"
      data-e2e="send-result"
      tone={twice ? 'warn' : look.tone}
      icon={twice ? 'triangle-alert' : look.icon}
      title={<span data-e2e="send-result-title">{title}</span>}
      body={
        <>
          {body}
          {failed && (
            <>
              {' '}
              <span data-e2e="send-result-funds">{t('result.withdraw.fundsBack', { amount: debit })}</span>
            </>
          )}
        </>
      }
      actions={
        <>
          {twice && (
            <Button icon="history" onClick={openHistory} data-e2e="send-result-history">
              {t('withdraw.errors.openHistory')}
            </Button>
          )}
          {key && !twice && (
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
      <p className={cx('ui-result__status', TEXT_TONE[look.line])} data-e2e="send-result-status" data-status={status}>
        {t(`result.withdraw.${look.status}`)}
      </p>
      {sameEarlier && (
        <Note tone="info">
          <span data-e2e="send-result-earlier">{t('result.withdraw.earlier')}</span>
        </Note>
      )}
      {earlierFound
        .filter((notice) => notice !== twice)
        .map((notice) => (
          <EarlierSendNote
            key={notice.key}
            notice={notice}
            amountText={earlierText(notice.gross, notice.currency)}
            current={sameEarlier || notOut ? null : debit}
            onDismiss={() => dispatch(withdrawActions.earlierDismissed(notice.key))}
            onHistory={openHistory}
          />
        ))}
      {s.reviewed && !failed && (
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
      </dl>
      {/* What left the account and how it splits, side by side: one row however small the window. */}
      <dl className="ui-facts sd-split ui-result__facts">
        {debit && (
          <div>
            <dt>{t(notOut ? 'withdraw.review.debitLabel' : 'result.withdraw.left')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-gross">
              {debit}
            </dd>
          </div>
        )}
        {/* A failed send keeps no fee and gives the recipient nothing: only what it held. */}
        {s.fee && !failed && (
          <div>
            <dt>{t('withdraw.fee')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-fee">
              {s.fee}
            </dd>
          </div>
        )}
        {amount && !failed && (
          <div>
            <dt>{t('withdraw.receive')}</dt>
            <dd className="ui-tabular" data-e2e="send-result-net">
              {amount}
            </dd>
          </div>
        )}
      </dl>
      {s.note && (
        <dl className="ui-facts sd-facts ui-result__facts">
          <div>
            <dt>{t('result.note')}</dt>
            <dd>{s.note}</dd>
          </div>
        </dl>
      )}
      {s.saved === '1' && s.name && <p className="ui-muted ui-small">{t('result.withdraw.savedAs', { name: s.name })}</p>}
    </ResultCard>
  );
}
