// The "To" section: the recipient input, its verdict, the address shield and the pickers.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { AddressChunks } from '../../../shared/ui/AddressChunks';
import { AddressDiff } from '../../../shared/ui/AddressDiff';
import { AddressFingerprint } from '../../../shared/ui/AddressFingerprint';
import { Button } from '../../../shared/ui/Button';
import { Dialog } from '../../../shared/ui/Dialog';
import { Icon } from '../../../shared/ui/Icon';
import { Note } from '../../../shared/ui/Note';
import { cx } from '../../../shared/ui/cx';
import type { Beneficiary } from '../../beneficiaries';
import {
  FAMILY_LABELS,
  LOOKALIKE_KNOWN_KEYS,
  LOOKALIKE_WARNING_KEYS,
  beneficiaryAddress,
  splitAddressDiff,
  type RecentRecipient,
  type RecipientCheck,
  type RecipientSource,
} from '../../../data/recipients';
import { BeneficiaryRow, localDate } from './SendParts';

export type Tone = 'error' | 'warning' | 'ok' | 'none';

export interface VerdictMessage {
  tone: Tone;
  text: string;
}

interface Props {
  raw: string;
  check: RecipientCheck;
  message: VerdictMessage;
  ticker: string;
  networkLabel: string;
  closed: boolean;
  // The shown warning needs the user's go-ahead, and has it.
  needsAck: boolean;
  acked: boolean;
  recents: RecentRecipient[] | null;
  active: Beneficiary[];
  inputRef: React.RefObject<HTMLInputElement | null>;
  onChange: (raw: string, source: RecipientSource) => void;
  onPaste: () => void;
  onAck: () => void;
  onSwitchNetwork: (id: string) => void;
  onOtherCoin: (asset: string) => void;
}

const SHIELD_FROM = 12;

export function RecipientSection(props: Props) {
  const { t, i18n } = useTranslation();
  const { raw, check, message, closed, active } = props;
  const [bookOpen, setBookOpen] = useState(false);
  const verdict = check.verdict;
  const address = check.text;
  const shield = address.length >= SHIELD_FROM && verdict.kind !== 'empty' && verdict.kind !== 'search';
  const icon =
    verdict.kind === 'checking' ? 'loader-circle' : message.tone === 'error' ? 'circle-x' : message.tone === 'warning' ? 'triangle-alert' : 'circle-check';
  const ackButton =
    props.needsAck && !props.acked ? (
      <Button size="sm" onClick={props.onAck} data-e2e="send-ack">
        {t('withdraw.continueAnyway')}
      </Button>
    ) : null;

  let extra: ReactNode = null;
  if (verdict.kind === 'lookalike') {
    const known = verdict.lookalike;
    const knownLabel = t(LOOKALIKE_KNOWN_KEYS[known.kind], { name: known.name ?? '' });
    extra = (
      <AddressDiff
        typedLabel={t('withdraw.lookalike.typed')}
        typed={splitAddressDiff(address, known.address)}
        knownLabel={knownLabel}
        known={splitAddressDiff(known.address, address)}
      >
        <div className="sd-row">
          <Button size="sm" variant="primary" onClick={() => props.onChange(known.address, 'book')}>
            {t('withdraw.lookalike.useKnown')}
          </Button>
          {ackButton}
        </div>
        {check.familyUnknown && <p className="ui-small sd-tone--warning">{t('withdraw.familyUnknown', { network: props.networkLabel })}</p>}
      </AddressDiff>
    );
  } else if (verdict.kind === 'self') {
    extra = ackButton;
  } else if (verdict.kind === 'wrongNetwork' && verdict.switchTo) {
    const to = verdict.switchTo;
    extra = (
      <Button size="sm" onClick={() => props.onSwitchNetwork(to.effectiveId)} data-e2e="send-switch-network">
        {t('withdraw.switchNetwork')}
      </Button>
    );
  } else if (verdict.kind === 'otherCoin') {
    extra = (
      <Button size="sm" onClick={() => props.onOtherCoin(verdict.asset)}>
        {t('withdraw.link.sendOtherCoin', { coin: verdict.asset.toUpperCase() })}
      </Button>
    );
  } else if (verdict.kind === 'new' || verdict.kind === 'saved') {
    extra = (
      <>
        {verdict.kind === 'new' && verdict.unchecked && check.familyUnknown && (
          <p className="ui-small sd-tone--warning">{t('withdraw.lookalike.unchecked')}</p>
        )}
        {verdict.kind === 'new' && <p className="ui-muted ui-small">{t('withdraw.newAddress')}</p>}
        {ackButton}
      </>
    );
  }
  const linkNotes: string[] = [];
  if (check.meta?.tokenRecipient) linkNotes.push(t('withdraw.link.tokenRecipient'));
  if (check.meta?.amountDropped) linkNotes.push(t('withdraw.link.amountDropped'));

  const pick = (b: Beneficiary) => {
    props.onChange(beneficiaryAddress(b), 'book');
    setBookOpen(false);
  };

  return (
    <section className="ui-card ui-card--padded sd-card" aria-labelledby="sd-to">
      <h2 className="ui-card__title" id="sd-to">
        {t('desktop:send.to')}
      </h2>
      <div className={cx('ui-field', message.tone === 'error' && !shield && 'ui-field--error')}>
        <label className="ui-field__label" htmlFor="sd-address">
          {t('withdraw.recipientLabel')}
        </label>
        <div className="ui-field__control">
          <input
            id="sd-address"
            ref={props.inputRef}
            className="ui-field__input ui-mono"
            value={raw}
            spellCheck={false}
            autoComplete="off"
            autoCapitalize="off"
            placeholder={t('withdraw.addressPlaceholder')}
            onChange={(e) => props.onChange(e.target.value, 'typed')}
            data-e2e="send-address"
          />
        </div>
        {!shield && message.tone !== 'none' && message.text && (
          <p className={message.tone === 'error' ? 'ui-field__error' : 'ui-field__hint'}>{message.text}</p>
        )}
      </div>
      <div className="sd-row">
        <Button size="sm" variant="ghost" icon="clipboard-paste" onClick={props.onPaste} data-e2e="send-paste">
          {t('desktop:send.paste')}
        </Button>
        <Button size="sm" variant="ghost" icon="book-user" onClick={() => setBookOpen(true)} data-e2e="send-book">
          {t('desktop:send.book')}
        </Button>
      </div>
      {closed && <Note tone="danger">{t('withdraw.disabled')}</Note>}

      {shield && (
        <div className={cx('sd-shield', `sd-shield--${message.tone}`)} data-e2e="send-shield">
          <div className="sd-shield__head">
            <AddressFingerprint
              address={address}
              title={t('withdraw.a11y.fingerprint', { label: t('desktop:send.shield'), head: address.slice(0, 6), tail: address.slice(-6) })}
            />
            <span className="sd-shield__title">{t('desktop:send.shield')}</span>
          </div>
          <AddressChunks address={address} className="sd-shield__addr" />
          {message.text && (
            <p className={cx('sd-shield__msg', `sd-tone--${message.tone}`)} data-e2e="send-verdict">
              <Icon name={icon} size={16} className={verdict.kind === 'checking' ? 'ui-spin' : undefined} />
              <span>{message.text}</span>
            </p>
          )}
          {extra}
          {linkNotes.map((n) => (
            <p key={n} className="ui-muted ui-small">
              {n}
            </p>
          ))}
        </div>
      )}

      {verdict.kind === 'search' && (
        <div className="sd-list">
          <h3 className="sd-list__title">{verdict.matches.length ? t('withdraw.search.matches') : t('withdraw.search.none')}</h3>
          {verdict.matches.map((b) => (
            <BeneficiaryRow key={String(b.id)} beneficiary={b} onPick={() => props.onChange(beneficiaryAddress(b), 'book')} />
          ))}
        </div>
      )}

      {verdict.kind === 'empty' && (
        <>
          {props.recents && props.recents.length > 0 && (
            <div className="sd-list">
              <h3 className="sd-list__title">{t('withdraw.recents.title')}</h3>
              {props.recents.slice(0, 3).map((r) => (
                <button key={r.key} type="button" className="sd-pick" onClick={() => props.onChange(r.address, 'recent')} data-e2e="send-recent">
                  <AddressFingerprint
                    address={r.address}
                    title={t('withdraw.a11y.fingerprint', { label: r.name ?? t('withdraw.recents.unsaved'), head: r.address.slice(0, 6), tail: r.address.slice(-6) })}
                  />
                  <span className="sd-pick__text">
                    <span className="sd-pick__name">{r.name ?? t('withdraw.recents.unsaved')}</span>
                    <span className="ui-muted ui-small">
                      <span className="ui-mono">{r.address.length > 16 ? `${r.address.slice(0, 8)}…${r.address.slice(-6)}` : r.address}</span>
                      {' · '}
                      {t('withdraw.recents.lastSent', { date: localDate(r.lastAt, i18n.language) })}
                    </span>
                  </span>
                </button>
              ))}
            </div>
          )}
          {active.length > 0 && (
            <div className="sd-list">
              <div className="sd-list__head">
                <h3 className="sd-list__title">{t('withdraw.book.title')}</h3>
                {active.length > 3 && (
                  <button type="button" className="ui-link sd-linkbtn" onClick={() => setBookOpen(true)}>
                    {t('withdraw.recents.all', { n: active.length })}
                  </button>
                )}
              </div>
              {active.slice(0, 3).map((b) => (
                <BeneficiaryRow key={String(b.id)} beneficiary={b} onPick={() => props.onChange(beneficiaryAddress(b), 'book')} />
              ))}
            </div>
          )}
        </>
      )}

      <Dialog open={bookOpen} onClose={() => setBookOpen(false)} title={t('withdraw.book.title')} size="sm">
        {props.active.length === 0 ? (
          <p className="ui-muted">{t('withdraw.book.empty')}</p>
        ) : (
          <div className="sd-list">
            {props.active.map((b) => (
              <BeneficiaryRow key={String(b.id)} beneficiary={b} onPick={() => pick(b)} />
            ))}
          </div>
        )}
      </Dialog>
    </section>
  );
}

export function verdictMessage(check: RecipientCheck, t: (k: string, o?: Record<string, unknown>) => string, ticker: string, network: string): VerdictMessage {
  const v = check.verdict;
  switch (v.kind) {
    case 'refusal':
      return { tone: 'error', text: t(v.key, v.vars) };
    case 'otherCoin':
      return { tone: 'error', text: t('withdraw.link.otherCoin', { coin: v.asset.toUpperCase(), ticker }) };
    case 'wrongNetwork':
      return v.detected
        ? { tone: 'error', text: t('withdraw.wrongNetwork', { detected: FAMILY_LABELS[v.detected] ?? v.detected, selected: network }) }
        : { tone: 'error', text: t('withdraw.invalid', { network }) };
    case 'self':
      return { tone: 'warning', text: t('withdraw.selfAddress') };
    case 'saved':
      return check.familyUnknown
        ? { tone: 'warning', text: t('withdraw.familyUnknownSaved', { network, name: String(v.beneficiary.name ?? '') }) }
        : { tone: 'ok', text: t('withdraw.validSaved', { network, name: String(v.beneficiary.name ?? '') }) };
    case 'lookalike': {
      const c = v.lookalike;
      return { tone: 'warning', text: t(LOOKALIKE_WARNING_KEYS[c.kind], { name: c.name ?? '' }) };
    }
    case 'new':
      // An address that couldn't be compared with the saved and recent ones is never "valid" in the ok tone.
      if (check.familyUnknown) return { tone: 'warning', text: t('withdraw.familyUnknown', { network }) };
      return v.unchecked ? { tone: 'warning', text: t('withdraw.lookalike.unchecked') } : { tone: 'ok', text: t('withdraw.valid', { network }) };
    case 'checking':
      return { tone: 'none', text: t('withdraw.checkingRecipient') };
    default:
      return { tone: 'none', text: '' };
  }
}
