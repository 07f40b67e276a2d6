// "Confirm send": the pinned amount, the recipient and the authenticator code.
import { useTranslation } from 'react-i18next';
import { MINUS } from '../../../shared/format/formatters';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { Dialog } from '../../../shared/ui/Dialog';
import { Note } from '../../../shared/ui/Note';
import { OtpInput } from '../../../shared/ui/OtpInput';
import { TriedAgain } from '../../../shared/ui/TryAgain';

export const CODE_LENGTH = 6;
const LABEL_MAX = 24;

interface Props {
  open: boolean;
  busy: boolean;
  grossText: string;
  netText: string;
  exact: boolean;
  recipientName: string;
  address: string;
  networkLabel: string;
  needsApproval: boolean;
  // The earlier send whose answer never came that this one completes: it goes out as that send,
  // with its own note (`typed`: the note typed now, which then stays behind).
  earlier: { amountText: string; time: string; note: string; typed: string } | null;
  // The latest withdrawals can't be read, so nothing can go out: said before the code is typed,
  // and after it when they failed on the way (`after`: nothing was sent).
  paused: 'before' | 'after' | null;
  retrying: boolean;
  // When a retry last failed again.
  retryFailedAt: number | null;
  onRetry: () => void;
  code: string;
  error: string | null;
  onCode: (code: string) => void;
  onSubmit: (code: string) => void;
  onClose: () => void;
}

export function ReviewDialog(props: Props) {
  const { t } = useTranslation();
  const ready = props.paused === null && props.code.length === CODE_LENGTH && /^\d+$/.test(props.code);
  const sendLabel = t('withdraw.confirm.sendCta', { amt: props.grossText });
  const label = sendLabel.length > LABEL_MAX ? t('withdraw.confirm.cta') : sendLabel;
  return (
    <Dialog
      open={props.open}
      onClose={props.onClose}
      title={t('withdraw.confirm.title')}
      size="sm"
      dismissible={!props.busy}
      busy={props.busy}
      footer={
        <>
          <Button onClick={props.onClose} disabled={props.busy} data-e2e="send-cancel">
            {t('common.cancel')}
          </Button>
          <Button
            variant="primary"
            disabled={!ready}
            loading={props.busy}
            onClick={() => ready && !props.busy && props.onSubmit(props.code)}
            data-e2e="send-submit"
          >
            {label}
          </Button>
        </>
      }
    >
      <div className="sd-review" data-e2e="send-review-dialog">
        <p className="sd-review__gross ui-tabular">
          {MINUS}
          {props.grossText}
        </p>
        <p className="ui-muted ui-tabular">
          {props.exact ? t('withdraw.confirm.netLineExact', { amt: props.netText }) : t('withdraw.confirm.netLine', { amt: props.netText })}
        </p>
        <div className="sd-review__to">
          <AddressFingerprint
            address={props.address}
            title={t('withdraw.a11y.fingerprint', { label: props.recipientName, head: props.address.slice(0, 6), tail: props.address.slice(-6) })}
          />
          <div className="sd-review__who">
            <strong>{props.recipientName}</strong>
            <span className="ui-muted ui-small">{props.networkLabel}</span>
          </div>
        </div>
        <AddressChunks address={props.address} className="sd-review__addr" />
        {props.needsApproval && <Note tone="warn">{t('withdraw.confirm.approvalNote')}</Note>}
        {props.earlier && (
          <Note tone="info" icon="refresh-cw">
            <span className="ui-note__line" data-e2e="send-review-completes">
              {t('withdraw.confirm.completes', { amount: props.earlier.amountText, time: props.earlier.time })}
            </span>
            <span className="ui-note__line sd-review__noteline" data-e2e="send-review-note">
              {props.earlier.note ? t('withdraw.confirm.completesNote', { note: props.earlier.note }) : t('withdraw.confirm.completesNoNote')}
            </span>
            {props.earlier.typed && props.earlier.typed !== props.earlier.note && (
              <span className="ui-note__line" data-e2e="send-review-typed-note">
                {t('withdraw.confirm.noteDiffers', { typed: props.earlier.typed })}
              </span>
            )}
          </Note>
        )}
        {props.paused && (
          <Note tone="warn">
            <span className="ui-note__line" data-e2e="send-review-paused" data-when={props.paused}>
              {t('withdraw.confirm.paused')}{' '}
              {props.paused === 'after' ? t('withdraw.confirm.pausedNothingSent') : t('withdraw.confirm.pausedWhy')}
            </span>
            {props.retryFailedAt !== null && !props.retrying && <TriedAgain at={props.retryFailedAt} data-e2e="send-review-tried" />}
            <span className="ui-note__actions">
              <Button size="sm" icon="refresh-cw" loading={props.retrying} disabled={props.retrying} onClick={props.onRetry} data-e2e="send-review-retry">
                {t('withdraw.confirm.retry')}
              </Button>
            </span>
          </Note>
        )}
        <OtpInput
          length={CODE_LENGTH}
          value={props.code}
          onChange={props.onCode}
          onComplete={(code) => !props.busy && props.paused === null && props.onSubmit(code)}
          disabled={props.busy || props.paused !== null}
          autoFocus
          label={t('withdraw.confirm.codeLabel')}
          error={!!props.error}
        />
        <p className="ui-muted ui-small sd-review__hint">
          {t('withdraw.confirm.codeLabel')} · {t('withdraw.confirm.rotates')}
        </p>
        {props.error && (
          <p className="ui-field__error" role="alert" data-e2e="send-dialog-error">
            {props.error}
          </p>
        )}
      </div>
    </Dialog>
  );
}
