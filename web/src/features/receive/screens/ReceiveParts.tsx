// The receive screen's pieces: its header, a network's card and the address panel.
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { CopyButton } from '../../../shared/ui/CopyButton';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { QrCode } from '../../../shared/ui/QrCode';
import { cx } from '../../../shared/ui/cx';
import type { depositInfo, NetworkOption } from '../../../data/wallet/networks';

export function ReceiveHead({ address, onCompact }: { address: string | null; onCompact: () => void }) {
  const { t } = useTranslation();
  return (
    <header className="ui-head">
      <div>
        <h1 className="ui-head__title">{t('receive.title')}</h1>
        <p className="ui-muted">{t('desktop:receive.subtitle')}</p>
      </div>
      <Button size="sm" icon="monitor" disabled={!address} onClick={onCompact} data-e2e="receive-compact">
        {t('desktop:receive.compact')}
      </Button>
    </header>
  );
}

interface NetworkCardProps {
  option: NetworkOption;
  checked: boolean;
  ticker: string;
  info: ReturnType<typeof depositInfo>;
  amount: (value: string) => string;
  onChoose: () => void;
}

export function NetworkCard({ option, checked, ticker, info, amount, onChoose }: NetworkCardProps) {
  const { t } = useTranslation();
  const line = [
    info.confirmations ? t('receive.confirmations', { n: info.confirmations }) : null,
    info.feeFree ? t('receive.free') : info.fee ? `${t('receive.fee')} ${amount(info.fee)}` : null,
  ].filter(Boolean);
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      disabled={!option.enabled}
      className={cx('rc-net', checked && 'rc-net--on')}
      onClick={onChoose}
      data-e2e="receive-network"
      data-key={option.key}
    >
      <span className={cx('rc-net__mark', checked && 'rc-net__mark--on')}>
        <Icon name={checked ? 'check' : 'coins'} size={16} />
      </span>
      <span className="rc-net__text">
        <span className="rc-net__label">
          {option.label}
          {option.recommended && <span className="ui-tag ui-tag--green">{t('withdraw.network.recommended')}</span>}
          {!option.enabled && <span className="ui-tag">{t('desktop:receive.networkClosed')}</span>}
        </span>
        {line.length > 0 && <span className="ui-muted ui-small">{line.join(' · ')}</span>}
      </span>
      {info.min && (
        <span className="rc-net__min">
          <span className="ui-muted ui-small">{t('receive.minDeposit')}</span>
          <span className="ui-tabular">
            {amount(info.min)} {ticker}
          </span>
        </span>
      )}
    </button>
  );
}

interface AddressPanelProps {
  address: string | null;
  selected: NetworkOption | null;
  failed: boolean;
  pending: boolean;
  saving: boolean;
  onRetry: () => void;
  onSaveQr: () => void;
  onShare: () => void;
}

export function ReceiveAddressPanel({ address, selected, failed, pending, saving, onRetry, onSaveQr, onShare }: AddressPanelProps) {
  const { t } = useTranslation();
  return (
    <section className="ui-card ui-card--padded rc-panel" aria-labelledby="rc-address-title" data-e2e="receive-panel">
      {selected && (
        <h2 className="ui-card__title" id="rc-address-title">
          {t('receive.addressLabel', { network: selected.label })}
        </h2>
      )}
      {address && selected ? (
        <>
          <div className="ui-qr-tile rc-qr" data-e2e="receive-qr">
            <QrCode value={address} size={180} ariaLabel={t('receive.addressLabel', { network: selected.label })} />
          </div>
          <div className="rc-address" data-e2e="receive-address" data-address={address}>
            <AddressChunks address={address} />
          </div>
          <div className="rc-fingerprint">
            <AddressFingerprint
              address={address}
              title={t('withdraw.a11y.fingerprint', {
                label: t('desktop:receive.fingerprint'),
                head: address.slice(0, 6),
                tail: address.slice(-6),
              })}
            />
            <span className="ui-muted ui-small">
              {t('desktop:receive.fingerprint')} · {selected.short}
            </span>
          </div>
          <CopyButton text={address} label={t('receive.copy')} variant="primary" size="lg" block data-e2e="receive-copy" />
          <div className="rc-buttons">
            <Button icon="download" onClick={onSaveQr} loading={saving} data-e2e="receive-save-qr">
              {t('desktop:receive.saveQr')}
            </Button>
            <Button icon="share-2" onClick={onShare} data-e2e="receive-share">
              {t('share.copyText')}
            </Button>
          </div>
          <Note tone="ok" icon="timer">
            {t('desktop:receive.clipboardHint', { last4: address.slice(-4) })}
          </Note>
        </>
      ) : failed ? (
        <div className="rc-state" data-e2e="receive-failed">
          <span className="rc-state__disc ui-tone--red">
            <Icon name="circle-x" size={28} />
          </span>
          <p className="rc-state__title">{t('receive.failedTitle')}</p>
          <p className="ui-muted">{t('receive.failedBody')}</p>
          <Button icon="refresh-cw" onClick={onRetry}>
            {t('receive.retry')}
          </Button>
        </div>
      ) : (
        <div className="rc-state" aria-busy={pending} data-e2e="receive-preparing">
          <span className="ui-skeleton rc-state__skeleton" />
          <p className="rc-state__title">{t('receive.preparing')}</p>
          <p className="ui-muted">{t('receive.preparingBody')}</p>
          <p className="ui-muted ui-small">{t('receive.pendingHint')}</p>
        </div>
      )}
      <p className="ui-muted ui-small rc-info">
        {t('receive.info.a')}{' '}
        <Link to="/history" className="ui-link">
          {t('history.title')}
        </Link>
      </p>
    </section>
  );
}
