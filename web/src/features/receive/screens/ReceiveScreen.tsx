import { Link, useNavigate, useParams } from '@tanstack/react-router';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { getBridge, hasBridge } from '../../../bridge/registry';
import { formatAmount, NO_VALUE } from '../../../shared/format/formatters';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { CopyButton } from '../../../shared/ui/CopyButton';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { QrCode } from '../../../shared/ui/QrCode';
import { cx } from '../../../shared/ui/cx';
import { qrPngBase64 } from '../../../shared/ui/qr';
import { toast } from '../../../shared/ui/toast';
import { pushRecentReceive, setReceiveNetwork } from '../../../data/preferences/preferencesSlice';
import { selectCurrencyMap } from '../../../data/wallet/amounts';
import { RecentActivity } from '../../wallet';
import { depositInfo, networkOptions, pickNetwork, type NetworkOption } from '../../../data/wallet/networks';
import { qrFileName, receivableCoins } from '../receiveModel';
import { useDepositAddress } from '../useDepositAddress';
import '../receive.css';

function precisionOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function ReceiveScreen() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const { id } = useParams({ strict: false }) as { id?: string };
  const byId = useAppSelector(selectCurrencyMap);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const savedNetworks = useAppSelector((s) => s.preferences.receiveNetwork);
  const loaded = useAppSelector((s) => s.currency.currencies.length > 0);

  const coins = useMemo(() => receivableCoins(byId), [byId]);
  const coin = (id || coins[0]?.id || '').toLowerCase();
  const currency = coin ? byId[coin] : undefined;
  const options = useMemo(() => networkOptions(currency, byId), [currency, byId]);
  const picked = pickNetwork(options, savedNetworks[coin]);
  const selected: NetworkOption | null = options.find((o) => o.key === picked) ?? null;
  const currencyId = selected?.currencyId ?? null;
  const deposit = useDepositAddress(coin, currencyId);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (coin) dispatch(pushRecentReceive(coin));
  }, [coin, dispatch]);

  if (!loaded) {
    return (
      <div className="wl-page rc-page" aria-busy="true">
        <ReceiveHead address={null} onCompact={() => undefined} />
        <span className="ui-skeleton rc-loading" />
      </div>
    );
  }

  if (coins.length === 0 && !id) {
    return (
      <div className="wl-page rc-page">
        <ReceiveHead address={null} onCompact={() => undefined} />
        <p className="wl-empty">{t('receive.empty')}</p>
      </div>
    );
  }

  const ticker = coin.toUpperCase();
  const precision = Math.min(precisionOf(currencyId ? byId[currencyId]?.precision : null) ?? precisionOf(currency?.precision) ?? 8, 8);
  const amount = (value: string | null) => (value === null ? '' : formatAmount(value, precision, { lang, trimZeros: true }));
  const info = currencyId ? depositInfo(currencyId, byId) : null;
  const address = deposit.address;
  const wallet = wallets.find((w) => w.currency === coin);

  const openCompact = async () => {
    if (!address || !selected || !hasBridge()) return;
    try {
      await getBridge().window.openReceiveCompact({ currency: currencyId ?? coin, ticker, network: selected.label, address });
    } catch {
      toast.error(t('common.error'));
    }
  };

  const saveQr = async () => {
    if (!address || !hasBridge()) return;
    setSaving(true);
    try {
      const png = await qrPngBase64(address, 512);
      const saved = await getBridge().files.exportBytes(qrFileName(coin, selected), png);
      if (saved) toast.success(t('desktop:receive.qrSaved'));
    } catch {
      toast.error(t('share.failed'));
    } finally {
      setSaving(false);
    }
  };

  const shareText =
    address && selected
      ? t('share.text', { name: currency?.name || wallet?.name || ticker, network: selected.label, address })
      : '';
  const copyShare = async () => {
    if (!shareText || !hasBridge()) return;
    try {
      await getBridge().clipboard.copy(shareText, { clearAfterS: 0 });
      toast.success(t('share.copied'));
    } catch {
      toast.error(t('share.failed'));
    }
  };

  const confText = info?.confirmations ? t('receive.confirmations', { n: info.confirmations }) : null;
  const minText = info?.min ? `${amount(info.min)} ${ticker}` : null;
  const feeText = info?.feeFree ? t('receive.free') : info?.fee ? `${amount(info.fee)} ${ticker}` : null;

  return (
    <div className="wl-page rc-page" data-e2e="receive-screen">
      <ReceiveHead address={address && selected ? address : null} onCompact={openCompact} />
      <div role="tablist" aria-label={t('desktop:receive.coin')} className="rc-coins">
        {coins.map((c) => (
          <button
            key={c.id}
            type="button"
            role="tab"
            aria-selected={c.id === coin}
            className={cx('rc-coin', c.id === coin && 'rc-coin--on')}
            onClick={() => void navigate({ to: '/receive/$id', params: { id: c.id } })}
            data-e2e="receive-coin"
            data-code={c.id}
          >
            <CoinIcon code={c.id} iconUrl={c.icon_url} size="sm" />
            {c.id.toUpperCase()}
          </button>
        ))}
      </div>
      {!currency ? (
        <Note tone="danger">{t('receive.notFound')}</Note>
      ) : (
        <div className="rc-layout">
          <div className="rc-left">
            <section className="ui-card wl-card">
              <h2 className="wl-card__title" id="rc-network-title">
                {t('receive.network')}
              </h2>
              <div role="radiogroup" aria-labelledby="rc-network-title" className="rc-networks">
                {options.map((option) => (
                  <NetworkCard
                    key={option.key}
                    option={option}
                    checked={option.key === selected?.key}
                    ticker={ticker}
                    info={depositInfo(option.currencyId, byId)}
                    amount={(v) => formatAmount(v, Math.min(precisionOf(byId[option.currencyId]?.precision) ?? precision, 8), { lang, trimZeros: true })}
                    onChoose={() => dispatch(setReceiveNetwork({ currency: coin, network: option.key }))}
                  />
                ))}
              </div>
            </section>
            {selected && (
              <>
                <Note tone="warn">{t('receive.warn', { network: selected.label, ticker })}</Note>
                <section className="ui-card wl-card">
                  <dl className="wl-facts rc-details">
                    <div>
                      <dt>{t('receive.arrival')}</dt>
                      <dd>{confText ?? NO_VALUE}</dd>
                    </div>
                    <div>
                      <dt>{t('receive.minDeposit')}</dt>
                      <dd className="ui-tabular">{minText ?? NO_VALUE}</dd>
                    </div>
                    <div>
                      <dt>{t('receive.fee')}</dt>
                      <dd className="ui-tabular">{feeText ?? NO_VALUE}</dd>
                    </div>
                  </dl>
                </section>
              </>
            )}
            <section className="ui-card wl-card">
              <h2 className="wl-card__title">{t('desktop:receive.lastDeposits')}</h2>
              <RecentActivity
                currency={coin}
                filter="deposit"
                limit={3}
                loadingText="…"
                emptyText={t('desktop:receive.noDeposits')}
              />
            </section>
          </div>
          <section className="ui-card wl-card rc-panel" aria-labelledby="rc-address-title" data-e2e="receive-panel">
            {selected && (
              <h2 className="wl-card__title" id="rc-address-title">
                {t('receive.addressLabel', { network: selected.label })}
              </h2>
            )}
            {address && selected ? (
              <>
                <div className="rc-qr" data-e2e="receive-qr">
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
                  <span className="wl-muted wl-small">
                    {t('desktop:receive.fingerprint')} · {selected.short}
                  </span>
                </div>
                <CopyButton text={address} label={t('receive.copy')} variant="primary" size="lg" block data-e2e="receive-copy" />
                <div className="rc-buttons">
                  <Button icon="download" onClick={saveQr} loading={saving} data-e2e="receive-save-qr">
                    {t('desktop:receive.saveQr')}
                  </Button>
                  <Button icon="share-2" onClick={copyShare} data-e2e="receive-share">
                    {t('share.copyText')}
                  </Button>
                </div>
                <Note tone="ok" icon="timer">
                  {t('desktop:receive.clipboardHint', { last4: address.slice(-4) })}
                </Note>
              </>
            ) : deposit.failed ? (
              <div className="rc-state" data-e2e="receive-failed">
                <span className="rc-state__disc ui-tone--red">
                  <Icon name="circle-x" size={28} />
                </span>
                <p className="rc-state__title">{t('receive.failedTitle')}</p>
                <p className="wl-muted">{t('receive.failedBody')}</p>
                <Button icon="refresh-cw" onClick={() => void deposit.request()}>
                  {t('receive.retry')}
                </Button>
              </div>
            ) : (
              <div className="rc-state" aria-busy={deposit.pending} data-e2e="receive-preparing">
                <span className="ui-skeleton rc-state__skeleton" />
                <p className="rc-state__title">{t('receive.preparing')}</p>
                <p className="wl-muted">{t('receive.preparingBody')}</p>
                <p className="wl-muted wl-small">{t('receive.pendingHint')}</p>
              </div>
            )}
            <p className="wl-muted wl-small rc-info">
              {t('receive.info.a')}{' '}
              <Link to="/history" className="wl-link">
                {t('history.title')}
              </Link>
            </p>
          </section>
        </div>
      )}
    </div>
  );
}

function ReceiveHead({ address, onCompact }: { address: string | null; onCompact: () => void }) {
  const { t } = useTranslation();
  return (
    <header className="wl-head">
      <div>
        <h1 className="wl-head__title">{t('receive.title')}</h1>
        <p className="wl-muted">{t('desktop:receive.subtitle')}</p>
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

function NetworkCard({ option, checked, ticker, info, amount, onChoose }: NetworkCardProps) {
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
          {option.recommended && <span className="wl-tag wl-tag--green">{t('withdraw.network.recommended')}</span>}
          {!option.enabled && <span className="wl-tag">{t('desktop:receive.networkClosed')}</span>}
        </span>
        {line.length > 0 && <span className="wl-muted wl-small">{line.join(' · ')}</span>}
      </span>
      {info.min && (
        <span className="rc-net__min">
          <span className="wl-muted wl-small">{t('receive.minDeposit')}</span>
          <span className="ui-tabular">
            {amount(info.min)} {ticker}
          </span>
        </span>
      )}
    </button>
  );
}
