// Smaller pieces of the send screens: 2FA gate, hold banner, limits card, beneficiary row.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PRODUCT_SITE } from '../../../api/endpoints';
import { formatDate, formatFiat } from '../../../shared/format/formatters';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { TriedAgain } from '../../../shared/ui/TryAgain';
import { cx } from '../../../shared/ui/cx';
import { openExternalLink } from '../../../shared/ui/openExternalLink';
import type { Beneficiary } from '../../beneficiaries';
import { beneficiaryAddress, beneficiaryName, isActiveBeneficiary } from '../../../data/recipients';
import { formatRemaining, holdActive, holdRemainingMs, type HoldGate } from '../hold';
import type { WithdrawLimits } from '../limits';
import type { UnresolvedSend } from '../unresolved';
import type { EarlierSendNotice } from '../withdrawSlice';

export const TWO_FACTOR_URL = `${PRODUCT_SITE}/accounts/2fa`;

export function TwoFactorGate() {
  const { t } = useTranslation();
  const steps: [string, string][] = [
    ['withdraw.twofaGate.step1', 'withdraw.twofaGate.step1Hint'],
    ['withdraw.twofaGate.step2', 'withdraw.twofaGate.step2Hint'],
    ['withdraw.twofaGate.step3', 'withdraw.twofaGate.step3Hint'],
  ];
  return (
    <section className="ui-card ui-card--padded sd-gate" data-e2e="send-2fa-gate">
      <span className="ui-icon-disc ui-tone--amber">
        <Icon name="shield-check" size={24} />
      </span>
      <h2 className="sd-gate__title">{t('withdraw.twofaGate.title')}</h2>
      <p className="ui-muted">{t('withdraw.twofaGate.lead')}</p>
      <ol className="sd-steps">
        {steps.map(([title, hint], i) => (
          <li key={title}>
            <span className="sd-steps__n">{i + 1}</span>
            <span>
              <span className="sd-steps__title">{t(title)}</span>
              <span className="ui-muted ui-small">{t(hint)}</span>
            </span>
          </li>
        ))}
      </ol>
      <Note tone="info">{t('withdraw.twofaGate.note')}</Note>
      <Button variant="primary" icon="external-link" onClick={() => void openExternalLink(TWO_FACTOR_URL, t('txDetail.openFailed'))}>
        {t('withdraw.twofaGate.cta')}
      </Button>
    </section>
  );
}

export function HoldBanner({ hold, onEnded }: { hold: HoldGate; onEnded: () => void }) {
  const { t, i18n } = useTranslation();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (hold.untilMs === null) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [hold.untilMs]);
  const active = holdActive(hold, now);
  useEffect(() => {
    if (!active) onEnded();
  }, [active, onEnded]);
  if (!active) return null;
  const remaining = holdRemainingMs(hold, now);
  let text = t('withdraw.errors.withdrawHoldNoTime');
  if (hold.untilMs !== null) {
    const until = formatDate(hold.untilMs, 'dayTime', i18n.language);
    text = t('withdraw.errors.withdrawHold', { until });
    if (remaining !== null) text += ` · ${formatRemaining(remaining)}`;
  }
  return (
    <div className="ui-note ui-note--danger sd-hold" role="status" data-e2e="send-hold">
      <span className="ui-note__icon">
        <Icon name="lock" size={18} />
      </span>
      <div className="ui-note__body">
        <strong>{t('desktop:send.holdTitle')}</strong>
        <div>{text}</div>
      </div>
    </div>
  );
}

export function LimitsCard({ limits, fx, code }: { limits: WithdrawLimits; fx: number | null; code: string }) {
  const { t, i18n } = useTranslation();
  const money = (usd: number | null) => (usd === null || fx === null ? '—' : formatFiat(usd * fx, code, { lang: i18n.language }));
  let body;
  if (!limits.loaded) body = <p className="ui-muted">…</p>;
  else if (limits.known && !limits.unlimited && limits.remaining24Usd !== null) {
    body = (
      <>
        <p className="sd-limit">
          <strong className="ui-tabular">{t('withdraw.limitRemaining', { remaining: money(limits.remaining24Usd) })}</strong>
          <span className="ui-muted ui-small">{t('withdraw.limitAuto', { auto: money(limits.autoMaxUsd) })}</span>
        </p>
        <Note tone="warn">{t('desktop:send.limitNote', { auto: money(limits.autoMaxUsd) })}</Note>
      </>
    );
  } else if (limits.known && limits.unlimited) body = <p>{t('desktop:send.limitUnlimited')}</p>;
  else body = <p className="ui-muted">{t('desktop:send.limitUnknown')}</p>;
  return (
    <section className="ui-card ui-card--padded sd-card" data-e2e="send-limits">
      <h2 className="ui-card__title">{t('desktop:send.limitTitle')}</h2>
      {body}
      <p className="ui-muted ui-small sd-device">
        <Icon name="monitor" size={14} /> {t('desktop:send.deviceNote')}
      </p>
    </section>
  );
}

export function BeneficiaryRow({ beneficiary, onPick }: { beneficiary: Beneficiary; onPick: () => void }) {
  const { t } = useTranslation();
  const address = beneficiaryAddress(beneficiary);
  const name = beneficiaryName(beneficiary);
  const active = isActiveBeneficiary(beneficiary);
  const short = address.length > 16 ? `${address.slice(0, 10)}…${address.slice(-6)}` : address;
  return (
    <button type="button" className={cx('sd-pick', !active && 'sd-pick--off')} disabled={!active} onClick={onPick} data-e2e="send-book-row">
      <AddressFingerprint
        address={address}
        title={t('withdraw.a11y.fingerprint', { label: name, head: address.slice(0, 6), tail: address.slice(-6) })}
      />
      <span className="sd-pick__text">
        <span className="sd-pick__name">{name}</span>
        <span className="ui-muted ui-small ui-mono">
          {short}
          {!active && <span className="ui-tag sd-pick__tag">{t('withdraw.book.pending')}</span>}
        </span>
      </span>
    </button>
  );
}

export function localDate(ms: number, lang: string): string {
  return formatDate(ms, 'dayYear', lang);
}

// A send of this currency whose outcome is not known yet: the one place that says so, with what to
// do (not send it again anywhere; it is checked before any new send) and "Check again".
export function UnresolvedSendNote({
  record,
  amountText,
  busy,
  reserved,
  failedAt,
  held,
  onCheck,
  onHistory,
}: {
  record: UnresolvedSend;
  amountText: string;
  busy: boolean;
  // The balance already holds back as much as this send.
  reserved: boolean;
  // When "Check again" last failed to read the withdrawals.
  failedAt: number | null;
  // Last found on hold: not out yet, its funds reserved, and it may still go out.
  held: boolean;
  onCheck: () => void;
  onHistory: () => void;
}) {
  const { t, i18n } = useTranslation();
  const address = shortAddress(record.address);
  const onItsWay = record.sending;
  const time = formatDate(record.at, 'dayTime', i18n.language);
  return (
    <Note tone={onItsWay ? 'info' : 'warn'} icon={onItsWay ? 'loader-circle' : undefined} className={onItsWay ? 'ui-note--busy' : undefined} reveal>
      <span className="ui-note__line" data-e2e="send-unresolved">
        {onItsWay || !held ? (
          <>
            <strong>{t(onItsWay ? 'desktop:send.unresolved.sending' : 'desktop:send.unresolved.title')}</strong>{' '}
            {t('desktop:send.unresolved.body', { amount: amountText, address, time })}
            {!onItsWay && reserved && <> {t('desktop:send.unresolved.reserved', { amount: amountText })}</>}
          </>
        ) : (
          <span data-e2e="send-unresolved-held">
            <strong>{t('desktop:send.unresolved.heldTitle')}</strong> {t('desktop:send.unresolved.heldBody', { amount: amountText, address, time })}
          </span>
        )}
      </span>
      {!onItsWay && failedAt !== null && !busy && <TriedAgain at={failedAt} data-e2e="send-unresolved-tried" />}
      {!onItsWay && (
        <span className="ui-note__actions">
          <Button size="sm" icon="refresh-cw" loading={busy} disabled={busy} onClick={onCheck} data-e2e="send-unresolved-check">
            {t('desktop:send.unresolved.check')}
          </Button>
          <Button size="sm" variant="ghost" onClick={onHistory}>
            {t('withdraw.errors.openHistory')}
          </Button>
        </span>
      )}
    </Note>
  );
}

export const shortAddress = (address: string) => (address.length > 16 ? `${address.slice(0, 8)}…${address.slice(-6)}` : address);

// An earlier send whose outcome was unknown, found made (or failed) while another send was made.
// Made, it may be a payment twice over: amber, and beside the send just made (`current`, its
// amount) both are named.
export function EarlierSendNote({
  notice,
  amountText,
  current = null,
  onDismiss,
  onHistory,
}: {
  notice: EarlierSendNotice;
  amountText: string;
  current?: string | null;
  onDismiss: () => void;
  onHistory: () => void;
}) {
  const { t, i18n } = useTranslation();
  const made = notice.outcome === 'created';
  const both = made && current !== null;
  const [title, body] = both ? ['bothTitle', 'both'] : made ? ['madeTitle', 'made'] : ['failedTitle', 'failed'];
  return (
    <Note tone="warn">
      <span className="ui-note__line" data-e2e="send-earlier" data-outcome={notice.outcome}>
        <strong>{t(`desktop:send.earlier.${title}`)}</strong>{' '}
        {t(`desktop:send.earlier.${body}`, {
          amount: amountText,
          current,
          address: shortAddress(notice.address),
          time: formatDate(notice.at, 'dayTime', i18n.language),
        })}
      </span>
      <span className="ui-note__actions">
        <Button size="sm" variant="ghost" onClick={onHistory}>
          {t('withdraw.errors.openHistory')}
        </Button>
        <Button size="sm" variant="ghost" onClick={onDismiss} data-e2e="send-earlier-dismiss">
          {t('desktop:send.earlier.dismiss')}
        </Button>
      </span>
    </Note>
  );
}
