// The account deletion screen's pieces: the check in progress, the blockers, the small balances
// given up and the support contact.
import { useTranslation } from 'react-i18next';
import { SUPPORT_EMAIL } from '../../../api/endpoints';
import { scaleOf } from '../../../shared/format/decimalMath';
import { formatAmount, formatFiat } from '../../../shared/format/formatters';
import { Button, CopyButton, Dialog, Icon, Switch, type IconName } from '../../../shared/ui';
import { dustFingerprint, dustUsdCents, parentTicker, type DustRow, type ShownBlocker } from '../deletion';

const K = 'account.delete';

const ICONS: Record<ShownBlocker, IconName> = {
  balance: 'wallet',
  pending: 'clock',
  earn: 'sprout',
  support: 'life-buoy',
  verifyEmail: 'mail-warning',
  unknown: 'wifi-off',
};

export interface BlockerCopy {
  blocker: ShownBlocker;
  title: string;
  body: string;
  action: string;
  run: () => void;
}

export function DeleteChecking() {
  const { t } = useTranslation();
  return (
    <section className="del-card ui-card del-checking" data-e2e="delete-checking" aria-busy="true">
      <div className="ui-skeleton del-checking__bar" />
      <div className="ui-skeleton del-checking__bar del-checking__bar--short" />
      <p className="ui-muted">{t(`${K}.checking`)}</p>
    </section>
  );
}

export function DeleteBlocked({ copies }: { copies: BlockerCopy[] }) {
  const { t } = useTranslation();
  return (
    <section className="del-blocked" data-e2e="delete-blocked">
      {copies.map((c) => (
        <button
          key={c.blocker}
          type="button"
          className="del-blocker ui-card"
          onClick={c.run}
          data-e2e={`delete-blocker-${c.blocker}`}
        >
          <span className="del-blocker__icon" aria-hidden="true">
            <Icon name={ICONS[c.blocker]} size={20} />
          </span>
          <span className="del-blocker__text">
            <span className="del-blocker__title">{c.title}</span>
            <span className="del-blocker__body">{c.body}</span>
          </span>
          <span className="del-blocker__action">
            {c.action}
            <Icon name="chevron-right" size={16} />
          </span>
        </button>
      ))}
      <div className="del-actions">
        <Button variant="primary" onClick={copies[0]!.run} data-e2e="delete-blocked-cta">
          {copies[0]!.action}
        </Button>
      </div>
      <p className="ui-footnote">{t(`${K}.help`, { email: SUPPORT_EMAIL })}</p>
    </section>
  );
}

export function DustCard({ dust, waived, onWaive }: { dust: DustRow[]; waived: boolean; onWaive: (fingerprint: string | null) => void }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dustLine = (d: DustRow) => {
    // The balance in all its digits, in the separators of the language like the dollar value beside it.
    const amount = formatAmount(d.balance, scaleOf(d.balance), { lang, code: parentTicker(d.currency) });
    const cents = dustUsdCents(d.usd);
    return cents === null
      ? t(`${K}.dust.lineTiny`, { amount, usd: formatFiat('0.01', 'USD', { lang }) })
      : t(`${K}.dust.line`, { amount, usd: formatFiat(cents, 'USD', { lang }) });
  };
  return (
    <section className="del-card ui-card" data-e2e="delete-dust">
      <h2 className="ui-card__label">{t(`${K}.dust.title`)}</h2>
      <ul className="del-dust">
        {dust.map((d) => (
          <li key={d.currency} data-e2e={`delete-dust-${d.currency}`}>
            {dustLine(d)}
          </li>
        ))}
      </ul>
      <div className="del-switch">
        <Switch checked={waived} onChange={(on) => onWaive(on ? dustFingerprint(dust) : null)} ariaLabel={t(`${K}.dust.waive`)} id="delete-dust-waive" />
        <span data-e2e="delete-dust-waive" onClick={() => onWaive(waived ? null : dustFingerprint(dust))}>
          {t(`${K}.dust.waive`)}
        </span>
      </div>
    </section>
  );
}

export function SupportDialog({ open, onClose, uid }: { open: boolean; onClose: () => void; uid: string }) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t('desktop:deleteAccount.supportTitle')}
      description={t('desktop:deleteAccount.supportBody')}
      size="sm"
      footer={
        <Button variant="primary" onClick={onClose}>
          {t('common.ok')}
        </Button>
      }
    >
      <div className="del-support">
        <div className="ui-row">
          <div className="ui-row__text">
            <div className="ui-row__sub">{t('desktop:about.support')}</div>
            <div className="ui-mono-value">{SUPPORT_EMAIL}</div>
          </div>
          <CopyButton text={SUPPORT_EMAIL} size="sm" variant="ghost" label={t('common.copy')} copiedLabel={t('common.copied')} clearAfterS={0} toast={false} />
        </div>
        <div className="ui-row">
          <div className="ui-row__text">
            <div className="ui-row__sub">{t('desktop:deleteAccount.subject')}</div>
            <div className="ui-mono-value">{t(`${K}.supportSubject`, { uid: uid || '—' })}</div>
          </div>
          <CopyButton text={t(`${K}.supportSubject`, { uid: uid || '—' })} size="sm" variant="ghost" label={t('common.copy')} copiedLabel={t('common.copied')} clearAfterS={0} toast={false} />
        </div>
      </div>
    </Dialog>
  );
}
