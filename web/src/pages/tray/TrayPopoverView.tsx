import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TrayAction, TraySnapshot } from '../../bridge/types';
import { formatAmount, formatFiat, MASK, NO_VALUE } from '../../shared/format/formatters';
import { BrandMark } from '../../shared/ui/BrandMark';
import { Button } from '../../shared/ui/Button';
import { CoinIcon } from '../../shared/ui/CoinIcon';
import { Icon } from '../../shared/ui/Icon';
import { cx } from '../../shared/ui/cx';
import './tray.css';

const TICK_MS = 10_000;
const LISTED = 4;

// Whose popover this is: a signed-in user's, or nobody's while signed out or locked.
export type TraySession = 'signedIn' | 'signedOut' | 'locked';

export interface TrayPopoverViewProps {
  snapshot: TraySnapshot | null;
  session?: TraySession;
  onAction: (action: TrayAction) => void;
}

// Whole seconds since `at`, never below 0.
export function secondsSince(at: number, now: number): number {
  return Math.max(0, Math.round((now - at) / 1000));
}

export function TrayPopoverView({ snapshot, session = 'signedIn', onAction }: TrayPopoverViewProps) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const [masked, setMasked] = useState(true);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(id);
  }, []);

  let total = NO_VALUE;
  if (snapshot) {
    if (masked) total = MASK;
    else if (snapshot.total === null) total = formatFiat(null, snapshot.code);
    else total = formatFiat(snapshot.total, snapshot.code, { lang, approx: snapshot.partial });
  }
  const maskLabel = masked ? t('desktop:trayPopover.show') : t('desktop:trayPopover.hide');
  const assets = snapshot?.assets.slice(0, LISTED) ?? [];
  // Nobody's balances to show: not an empty account, and nothing to receive, reveal or lock.
  const away = session === 'signedIn' ? null : session;

  if (away) {
    return (
      <main className="traypop" data-e2e="tray-popover">
        <TrayHead onClose={() => onAction('hide')} />
        <section className="traypop__away" data-e2e="tray-away" data-session={away}>
          <span className="traypop__awaydisc ui-tone--neutral" aria-hidden="true">
            <Icon name={away === 'locked' ? 'lock' : 'log-out'} size={20} />
          </span>
          <p className="traypop__awaytitle">{t(away === 'locked' ? 'desktop:trayPopover.locked' : 'desktop:trayPopover.signedOut')}</p>
          <p className="traypop__awayhint">{t(away === 'locked' ? 'desktop:trayPopover.lockedHint' : 'desktop:trayPopover.signedOutHint')}</p>
        </section>
        <footer className="traypop__actions traypop__actions--away">
          <Button variant="primary" data-e2e="tray-open" onClick={() => onAction('open')}>
            {t('desktop:trayPopover.open')}
          </Button>
        </footer>
      </main>
    );
  }

  return (
    <main className="traypop" data-e2e="tray-popover">
      <TrayHead onClose={() => onAction('hide')}>
        <button
          type="button"
          className="ui-iconbtn traypop__iconbtn"
          title={maskLabel}
          aria-label={maskLabel}
          aria-pressed={!masked}
          data-e2e="tray-mask"
          onClick={() => setMasked((m) => !m)}
        >
          <Icon name={masked ? 'eye' : 'eye-off'} size={16} />
        </button>
      </TrayHead>

      <section className="traypop__summary">
        <p className="traypop__label">
          {t('desktop:trayPopover.total')}
          {snapshot ? ` · ${snapshot.code}` : ''}
        </p>
        <p className="traypop__total" data-e2e="tray-total">
          {total}
        </p>
        {snapshot && (
          <p className="traypop__updated">{t('desktop:trayPopover.updated', { s: secondsSince(snapshot.at, now) })}</p>
        )}
      </section>

      {assets.length > 0 ? (
        <ul className="traypop__assets" aria-label={t('desktop:nav.assets')}>
          {assets.map((a) => (
            <li key={a.currency} className="traypop__asset">
              <CoinIcon code={a.code} size="sm" />
              <span className="traypop__code">{a.code}</span>
              <span className="traypop__amounts">
                <span className="traypop__balance">
                  {masked ? MASK : formatAmount(a.balance, a.precision, { lang, trimZeros: true })}
                </span>
                <span className="traypop__fiat">
                  {masked ? MASK : a.fiat === null ? NO_VALUE : formatFiat(a.fiat, snapshot!.code, { lang })}
                </span>
              </span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="traypop__empty" data-e2e="tray-empty">
          {t('desktop:trayPopover.empty')}
        </p>
      )}

      <footer className="traypop__actions">
        <Button variant="primary" icon="arrow-down-left" data-e2e="tray-receive" onClick={() => onAction('receive')}>
          {t('desktop:tray.receive')}
        </Button>
        <Button variant="secondary" data-e2e="tray-open" onClick={() => onAction('open')}>
          {t('desktop:trayPopover.open')}
        </Button>
        <Button
          variant="ghost"
          icon="lock"
          aria-label={t('desktop:tray.lock')}
          title={t('desktop:tray.lock')}
          data-e2e="tray-lock"
          onClick={() => onAction('lock')}
        />
      </footer>
      {/* Its room is kept while the balances show, so the buttons above never move. */}
      <p className={cx('traypop__hint', !masked && 'traypop__hint--off')} aria-hidden={!masked}>
        {t('desktop:trayPopover.maskedHint')}
      </p>
    </main>
  );
}

function TrayHead({ children, onClose }: { children?: ReactNode; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <header className="traypop__head">
      <BrandMark size={22} />
      <h1 className="traypop__title">{t('desktop:app.name')}</h1>
      {children}
      <button type="button" className="ui-iconbtn traypop__iconbtn" title={t('desktop:compact.close')} aria-label={t('desktop:compact.close')} onClick={onClose}>
        <Icon name="x" size={16} />
      </button>
    </header>
  );
}
