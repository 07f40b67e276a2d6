import { useTranslation } from 'react-i18next';
import type { CompactArgs } from '../../bridge/types';
import { AddressChunks } from '../../shared/ui/AddressChunks';
import { AddressFingerprint } from '../../shared/ui/AddressFingerprint';
import { BrandMark } from '../../shared/ui/BrandMark';
import { Button } from '../../shared/ui/Button';
import { CopyButton } from '../../shared/ui/CopyButton';
import { Icon } from '../../shared/ui/Icon';
import { Note } from '../../shared/ui/Note';
import { QrCode } from '../../shared/ui/QrCode';
import { ToastHost } from '../../shared/ui/ToastHost';
import './compact.css';

export interface CompactReceiveViewProps {
  args: CompactArgs | null;
  close: () => void;
}

export function CompactReceiveView({ args, close }: CompactReceiveViewProps) {
  const { t } = useTranslation();
  return (
    <main className="compactwin" data-e2e="compact-receive">
      <header className="compactwin__head">
        <BrandMark size={24} />
        <h1 className="compactwin__title">
          {t('desktop:compact.title')}
          {args ? ` · ${args.ticker}` : ''}
        </h1>
        <button
          type="button"
          className="ui-iconbtn"
          aria-label={t('desktop:compact.close')}
          title={t('desktop:compact.close')}
          onClick={close}
        >
          <Icon name="x" size={18} />
        </button>
      </header>
      {args ? (
        <div className="compactwin__body">
          <div className="compactwin__tags">
            <span className="compactwin__tag compactwin__tag--coin">{args.ticker}</span>
            <span className="compactwin__tag">{args.network}</span>
          </div>
          <QrCode
            className="ui-qr-tile"
            value={args.address}
            size={200}
            ariaLabel={t('receive.addressLabel', { network: args.network })}
          />
          <div className="compactwin__address" data-e2e="compact-address">
            <AddressChunks address={args.address} />
          </div>
          <div className="compactwin__fingerprint">
            <AddressFingerprint
              address={args.address}
              title={t('withdraw.a11y.fingerprint', {
                label: t('desktop:receive.fingerprint'),
                head: args.address.slice(0, 6),
                tail: args.address.slice(-6),
              })}
            />
            <span>{t('desktop:receive.fingerprint')}</span>
          </div>
          <CopyButton
            text={args.address}
            label={t('receive.copy')}
            variant="primary"
            size="lg"
            block
            data-e2e="compact-copy"
          />
          <Note tone="warn" icon="triangle-alert">
            {t('receive.warn', { network: args.network, ticker: args.ticker })}
          </Note>
          <p className="compactwin__hint">{t('desktop:compact.hint')}</p>
        </div>
      ) : (
        <div className="compactwin__body" data-e2e="compact-invalid">
          <Note tone="danger">{t('desktop:compact.invalid')}</Note>
          <Button variant="secondary" onClick={close}>
            {t('desktop:compact.close')}
          </Button>
        </div>
      )}
      <ToastHost />
    </main>
  );
}
