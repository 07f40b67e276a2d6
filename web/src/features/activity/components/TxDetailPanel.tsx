// One transaction or conversion in detail: amount, status, progress, timeline, rows and links.
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, CopyButton, Icon, Note, cx, openExternalLink } from '../../../shared/ui';
import { APPROX, formatAmount, formatDate, formatPercent } from '../../../shared/format/formatters';
import { SUPPORT_EMAIL } from '../../../api/endpoints';
import { withdrawalMeaning } from '../../../data/transactions/withdrawalStates';
import { minConfirmationsOf, precisionOf, rowState, whenText, type ActivityItem, type FeedContext } from '../activityItems';
import { explorerName, explorerUrl } from '../explorer';
import { discOf } from './disc';
import { coinOf } from '../../../shared/coins';

export interface TxDetailPanelProps {
  view: ActivityItem;
  ctx: FeedContext;
  onClose?: () => void;
}

type StepState = 'done' | 'current' | 'upcoming' | 'failed';

interface Step {
  title: string;
  sub: string;
  state: StepState;
}

function numberOf(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

export function TxDetailPanel({ view, ctx, onClose }: TxDetailPanelProps) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const tx = view.tx;
  const conv = view.conversion;
  const ticker = coinOf(view.currency).toUpperCase();
  const disc = discOf(view);
  const awaitingApproval = view.kind === 'withdraw' && !view.onHold && view.status === 'pending' && tx !== undefined && withdrawalMeaning(rowState(tx)).stage === 'approval';
  const minimum = tx ? minConfirmationsOf(ctx.byId, view.currency) : null;
  const confirmations = tx && typeof tx.confirmations === 'number' && Number.isFinite(tx.confirmations) ? tx.confirmations : null;
  const title = t(`txDetail.title.${view.kind === 'deposit' || view.kind === 'withdraw' || view.kind === 'convert' ? view.kind : 'generic'}`);
  const valid = view.dayKey !== '';
  const date = valid ? `${formatDate(view.at, 'dayYear', lang)}, ${formatDate(view.at, 'time', lang)}` : '';

  // Amount line.
  const fee = tx ? numberOf(tx.fee) : null;
  const line: string[] = [];
  if (view.secondary && view.kind !== 'convert') line.push(`${APPROX} ${view.secondary}`);
  if (view.kind === 'convert' && view.secondary) line.push(view.secondary);
  if (fee !== null && fee > 0) {
    const feeText = formatAmount(fee, Math.min(precisionOf(ctx.byId, view.currency), 8), { lang, trimZeros: true });
    line.push(t('txDetail.feeInline', { fee: `${feeText} ${ticker}` }));
  }
  if (view.network) line.push(view.network);

  // Status line.
  let status: string;
  if (view.onHold) status = t('desktop:tx.onHold');
  else if (awaitingApproval) status = t('txDetail.statusApproval');
  else if (view.status === 'pending' && tx) status = view.confLabel ? t('txDetail.statusNetworkConf', { conf: view.confLabel }) : t('txDetail.statusNetwork');
  else status = view.statusLabel ?? t(view.status === 'failed' ? 'history.status.failed' : 'history.status.completed');

  const progress =
    view.status === 'pending' && tx && minimum !== null && !awaitingApproval && !view.onHold && confirmations !== null
      ? Math.round(Math.min(1, Math.max(0, confirmations / minimum)) * 100)
      : null;

  // Timeline.
  const first = valid ? whenText(view.at, t, lang) : '';
  const last: StepState = view.status === 'done' ? 'done' : view.status === 'failed' ? 'failed' : 'upcoming';
  const steps: Step[] = [];
  if (conv) {
    steps.push({ title: t('txDetail.timeline.convert.quoted'), sub: first, state: 'done' });
    steps.push(
      view.status === 'failed'
        ? { title: t('txDetail.timeline.failed'), sub: text(conv.error) ?? t('txDetail.timeline.failedSub'), state: 'failed' }
        : {
            title: t('txDetail.timeline.convert.done'),
            sub: t('txDetail.timeline.convert.doneSub'),
            state: view.status === 'done' ? 'done' : 'current',
          },
    );
  } else {
    const reached = minimum !== null && confirmations !== null && confirmations >= minimum;
    const middle: StepState = view.status === 'pending' ? 'current' : view.status === 'failed' ? (reached ? 'done' : 'upcoming') : 'done';
    const middleSub =
      minimum !== null && confirmations !== null
        ? t('txDetail.timeline.confirmSub', { n: Math.min(confirmations, minimum), m: minimum })
        : middle === 'done'
          ? t('txDetail.timeline.confirmedSub')
          : t('txDetail.timeline.confirmSubUnknown');
    const deposit = view.kind === 'deposit';
    steps.push({ title: t(deposit ? 'txDetail.timeline.deposit.seen' : 'txDetail.timeline.withdraw.sent'), sub: first, state: 'done' });
    if (view.onHold) steps.push({ title: t('desktop:tx.onHoldShort'), sub: t('desktop:tx.onHoldStep'), state: 'current' });
    else if (awaitingApproval) steps.push({ title: t('txDetail.timeline.withdraw.approval'), sub: t('txDetail.timeline.withdraw.approvalSub'), state: middle });
    else steps.push({ title: t(deposit ? 'txDetail.timeline.deposit.confirm' : 'txDetail.timeline.withdraw.confirm'), sub: middleSub, state: middle });
    if (last === 'failed') steps.push({ title: t('txDetail.timeline.failed'), sub: t('txDetail.timeline.failedSub'), state: 'failed' });
    else if (deposit) steps.push({ title: t('txDetail.timeline.deposit.credited'), sub: t('txDetail.timeline.deposit.creditedSub'), state: last });
    else steps.push({ title: t('txDetail.timeline.withdraw.done'), sub: t('txDetail.timeline.withdraw.doneSub'), state: last });
  }

  // Rows.
  const rows: { label: string; value: string; copy?: boolean; mono?: boolean }[] = [];
  if (tx) {
    if (view.kind !== 'deposit' && view.network) rows.push({ label: t('txDetail.network'), value: view.network });
    const recipient = view.kind === 'withdraw' ? (text(tx.address) ?? text(tx.rid)) : null;
    if (recipient) rows.push({ label: t('txDetail.recipient'), value: recipient, copy: true, mono: true });
    const note = text(tx.note);
    if (note) rows.push({ label: t('txDetail.note'), value: note });
    const sender = view.kind === 'deposit' && Array.isArray(tx.from_addresses) ? text(tx.from_addresses[0]) : null;
    if (sender) rows.push({ label: t('txDetail.sender'), value: sender, mono: true });
    const txid = text(tx.txid) ?? text(tx.blockchain_txid);
    if (txid) rows.push({ label: t('txDetail.txid'), value: txid, copy: true, mono: true });
  }
  if (conv) {
    const from = String(conv.from ?? '');
    const to = String(conv.to ?? '');
    const amountIn = formatAmount(conv.amount_in, Math.min(precisionOf(ctx.byId, from), 8), { lang, code: coinOf(from).toUpperCase() });
    const amountOut = formatAmount(conv.amount_out, Math.min(precisionOf(ctx.byId, to), 8), { lang, code: coinOf(to).toUpperCase() });
    rows.push({ label: t('txDetail.sent'), value: amountIn });
    rows.push({ label: t('txDetail.received'), value: amountOut });
    const ref = text(conv.transfer_key);
    if (ref) rows.push({ label: t('txDetail.ref'), value: ref, copy: true, mono: true });
  }
  if (date) rows.push({ label: t('txDetail.date'), value: date });

  const explorer = tx ? explorerUrl(tx, view.currency, ctx.byId) : null;
  const record = Object.hasOwn(ctx.byId, view.currency) ? ctx.byId[view.currency] : undefined;
  const recipient = tx && view.kind === 'withdraw' ? (text(tx.address) ?? text(tx.rid)) : null;
  const canSendAgain = recipient !== null && record !== undefined && record.withdrawal_enabled !== false;

  return (
    <article className="act-detail" data-e2e="tx-detail" data-key={view.detailKey}>
      <header className="act-detail__head">
        <span className={cx('ui-disc', `ui-tone--${disc.tone}`)}>
          <Icon name={disc.icon} size={18} />
        </span>
        <span className="act-detail__heading">
          <span className="act-detail__title">{title}</span>
          <span className="act-detail__date">{date}</span>
        </span>
        {onClose && <Button variant="ghost" size="sm" icon="x" aria-label={t('a11y.close')} title={t('a11y.close')} onClick={onClose} />}
      </header>

      <div className="act-detail__amount-block">
        <div className={cx('act-detail__amount', 'ui-tabular', `ui-amount--${view.amountTone}`)} data-e2e="tx-detail-amount">
          {view.amount}
        </div>
        {line.length > 0 && <div className="act-detail__line">{line.join(' · ')}</div>}
      </div>

      <div className={cx('act-detail__status', `act-detail__status--${view.status}`)} title={status} data-e2e="tx-detail-status">
        {status}
      </div>
      {view.onHold && (
        <Note tone="warn">
          <span data-e2e="tx-onhold">{`${t('desktop:tx.onHoldNote')} (${SUPPORT_EMAIL}).`}</span>
        </Note>
      )}
      {progress !== null && (
        <div className="act-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress} aria-label={status}>
          <span className="act-progress__bar" style={{ width: `${progress}%` }} />
          <span className="act-progress__pct">{formatPercent(progress, { lang, digits: 0 })}</span>
        </div>
      )}

      <ol className="act-timeline">
        {steps.map((step, i) => (
          <li key={i} className={cx('act-step', `act-step--${step.state}`)}>
            <span className="act-step__dot" aria-hidden="true">
              {step.state === 'done' && <Icon name="check" size={12} />}
              {step.state === 'failed' && <Icon name="x" size={12} />}
            </span>
            <span className="act-step__text">
              <span className="act-step__title">{step.title}</span>
              {step.sub && <span className="act-step__sub">{step.sub}</span>}
            </span>
          </li>
        ))}
      </ol>

      <dl className="act-rows">
        {rows.map((row) => (
          <div key={row.label} className="act-row">
            <dt>{row.label}</dt>
            <dd>
              <span className={cx('act-row__value', row.mono && 'ui-mono')}>{row.value}</span>
              {row.copy && <CopyButton text={row.value} variant="ghost" size="sm" aria-label={`${t('a11y.copy')} · ${row.label}`} />}
            </dd>
          </div>
        ))}
      </dl>

      {(explorer || canSendAgain) && (
        <div className="act-detail__actions">
          {explorer && (
            <Button
              variant="secondary"
              icon="external-link"
              data-e2e="tx-explorer"
              onClick={() => void openExternalLink(explorer, t('txDetail.openFailed'))}
            >
              {t('txDetail.openExplorer', { explorer: explorerName(explorer) })}
            </Button>
          )}
          {canSendAgain && (
            <Link to="/send/$id" params={{ id: view.currency }} search={{ address: recipient }} className="ui-btn ui-btn--ghost ui-btn--md" data-e2e="tx-send-again">
              <Icon name="arrow-up-right" size={18} />
              <span className="ui-btn__label">{t('txDetail.sendAgain')}</span>
            </Link>
          )}
        </div>
      )}
    </article>
  );
}
