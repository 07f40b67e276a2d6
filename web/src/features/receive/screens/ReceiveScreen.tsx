import { useNavigate, useParams } from '@tanstack/react-router';
import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { formatAmount, NO_VALUE } from '../../../shared/format/formatters';
import { CoinIcon } from '../../../shared/ui/CoinIcon';
import { Note } from '../../../shared/ui/Note';
import { cx } from '../../../shared/ui/cx';
import { pushRecentReceive, setReceiveNetwork } from '../../../data/preferences/preferencesSlice';
import { selectCurrencyMap } from '../../../data/wallet/amounts';
import { RecentActivity } from '../../wallet';
import { depositInfo, networkOptions, pickNetwork, type NetworkOption } from '../../../data/wallet/networks';
import { qrFileName, receivableCoins } from '../receiveModel';
import { useDepositAddress } from '../useDepositAddress';
import { useReceiveActions } from '../useReceiveActions';
import { NetworkCard, ReceiveAddressPanel, ReceiveHead } from './ReceiveParts';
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
  const { saving, ...actions } = useReceiveActions();

  useEffect(() => {
    if (coin) dispatch(pushRecentReceive(coin));
  }, [coin, dispatch]);

  if (!loaded) {
    return (
      <div className="ui-page rc-page" aria-busy="true">
        <ReceiveHead address={null} onCompact={() => undefined} />
        <span className="ui-skeleton rc-loading" />
      </div>
    );
  }

  if (coins.length === 0 && !id) {
    return (
      <div className="ui-page rc-page">
        <ReceiveHead address={null} onCompact={() => undefined} />
        <p className="ui-empty">{t('receive.empty')}</p>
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
    if (!address || !selected) return;
    await actions.openCompact({ currency: currencyId ?? coin, ticker, network: selected.label, address });
  };
  const saveQr = async () => {
    if (address) await actions.saveQr(address, qrFileName(coin, selected));
  };

  const shareText =
    address && selected
      ? t('share.text', { name: currency?.name || wallet?.name || ticker, network: selected.label, address })
      : '';
  const copyShare = async () => {
    if (shareText) await actions.copyShare(shareText);
  };

  const confText = info?.confirmations ? t('receive.confirmations', { n: info.confirmations }) : null;
  const minText = info?.min ? `${amount(info.min)} ${ticker}` : null;
  const feeText = info?.feeFree ? t('receive.free') : info?.fee ? `${amount(info.fee)} ${ticker}` : null;

  return (
    <div className="ui-page rc-page" data-e2e="receive-screen">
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
            <section className="ui-card ui-card--padded">
              <h2 className="ui-card__title" id="rc-network-title">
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
                <section className="ui-card ui-card--padded">
                  <dl className="ui-facts rc-details">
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
            <section className="ui-card ui-card--padded">
              <h2 className="ui-card__title">{t('desktop:receive.lastDeposits')}</h2>
              <RecentActivity
                currency={coin}
                filter="deposit"
                limit={3}
                loadingText="…"
                emptyText={t('desktop:receive.noDeposits')}
              />
            </section>
          </div>
          <ReceiveAddressPanel
            address={address}
            selected={selected}
            failed={deposit.failed}
            pending={deposit.pending}
            saving={saving}
            onRetry={() => void deposit.request()}
            onSaveQr={() => void saveQr()}
            onShare={() => void copyShare()}
          />
        </div>
      )}
    </div>
  );
}

