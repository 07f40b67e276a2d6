import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { AddressDiff, Button, Dialog, Field, Note, SegmentedControl, toast } from '../../../shared/ui';
import {
  BENEFICIARY_NAME_MAX,
  FAMILY_LABELS,
  LOOKALIKE_KNOWN_KEYS,
  LOOKALIKE_WARNING_KEYS,
  acknowledgementKey,
  addressFamilyOf,
  checkAddressForNetwork,
  cleanBeneficiaryName,
  defaultBeneficiaryName,
  lookalikeName,
  useNameTable,
  isTokenContract,
  linkRefusalKey,
  linkRefusalVars,
  readRecipientField,
  recipientVerdict,
  splitAddressDiff,
  useRecipientHistory,
} from '../../../data/recipients';
import { createBeneficiary, fetchBeneficiaries, selectBookStateFor, type Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { ownDepositAddresses } from '../../../data/wallet/networks';
import { sendableCoins, withdrawNetworks } from '../coins';
import { beneficiaryErrorText } from '../errorText';
import '../addressBook.css';
import { coinOf } from '../../../shared/coins';

export const DESCRIPTION_MAX = 120;

export interface NewBeneficiaryDialogProps {
  open: boolean;
  onClose: () => void;
  onSaved: (beneficiary: Beneficiary) => void;
  initialCoin?: string;
}

// The address as the network reads it; no hint where the network's address format is not known.
type AddressCheck = { ok: true; text: string; hint?: string } | { ok: false; error: string | null };

export function NewBeneficiaryDialog({ open, onClose, onSaved, initialCoin }: NewBeneficiaryDialogProps) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const currencies = useAppSelector((s) => s.currency.currencies);
  const stored = useAppSelector((s) => s.beneficiaries.beneficiaries);
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const coins = useMemo(() => sendableCoins(currencies), [currencies]);

  const [coinId, setCoinId] = useState('');
  const [networkChoice, setNetworkChoice] = useState('');
  const [address, setAddress] = useState('');
  const [name, setName] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const [description, setDescription] = useState('');
  const [saving, setSaving] = useState(false);
  // The warning the user chose to save past (its acknowledgement key).
  const [ack, setAck] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    const wanted = initialCoin ? coinOf(initialCoin) : undefined;
    setCoinId(coins.find((c) => c.id.toLowerCase() === wanted)?.id ?? coins[0]?.id ?? '');
    setNetworkChoice('');
    setAddress('');
    setName('');
    setNameTouched(false);
    setDescription('');
    setSaving(false);
    setAck(null);
    // Only a new opening resets the form; a refreshed coin list keeps what was typed.
  }, [open, initialCoin]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (open && !coinId && coins[0]) setCoinId(coins[0].id);
  }, [open, coinId, coins]);

  const coin = coins.find((c) => c.id === coinId) ?? null;
  const networks = useMemo(() => (coin ? withdrawNetworks(coin) : []), [coin]);
  const network = networks.find((n) => n.name === networkChoice) ?? networks[0] ?? null;
  const effectiveId = network?.effectiveId ?? coin?.id.toLowerCase() ?? '';
  const coinName = coin?.name || coin?.id.toUpperCase() || '';
  const networkText = network?.label ?? coinName;
  const ticker = (coin?.id ?? '').toUpperCase();
  const coinKey = coin?.id.toLowerCase() ?? '';

  // What a send to this address is compared with: the entries of this currency, the user's own
  // deposit addresses and the recent recipients, as the send form compares them.
  const coinBeneficiaries = useMemo(() => stored.filter((b) => coinOf(String(b.currency)) === coinKey && b.state !== 'archived'), [stored, coinKey]);
  const networkBeneficiaries = useMemo(
    () => coinBeneficiaries.filter((b) => String(b.currency).toLowerCase() === effectiveId),
    [coinBeneficiaries, effectiveId],
  );
  const active = useMemo(() => networkBeneficiaries.filter((b) => b.state === 'active'), [networkBeneficiaries]);
  const ownAddresses = useMemo(() => ownDepositAddresses(wallets, coinKey, networks.map((n) => n.effectiveId)), [wallets, coinKey, networks]);
  const bookState = useAppSelector((s) => selectBookStateFor(s, [coinKey, effectiveId]));
  // The coin's entries, and the network's own where the backend files them under the network id.
  useEffect(() => {
    if (!open || !coinKey) return;
    void dispatch(fetchBeneficiaries({ currency: coinKey }));
    if (effectiveId !== coinKey) void dispatch(fetchBeneficiaries({ currency: effectiveId }));
  }, [dispatch, open, coinKey, effectiveId]);
  const history = useRecipientHistory(open ? coinKey : null, effectiveId, active, ownAddresses[0] ?? null);

  // Drawn again once look-alike names can be told apart.
  const namesReady = useNameTable();
  useEffect(() => {
    if (!open || nameTouched || !coin) return;
    setName(defaultBeneficiaryName(coinName, stored, t('withdraw.review.defaultName', { coin: coinName })));
  }, [open, nameTouched, coin, coinName, stored, t, namesReady]);

  const check = useMemo((): AddressCheck | null => {
    if (!address.trim() || !coin) return null;
    const field = readRecipientField(address, 'typed');
    if (field.parsed.refusal) return { ok: false, error: t(linkRefusalKey(field.parsed), linkRefusalVars(field.parsed)) };
    const asset = field.meta?.asset;
    if (asset && asset !== coin.id.toLowerCase()) {
      const other = currencies.find((c) => c.id.toLowerCase() === asset);
      return { ok: false, error: t('withdraw.link.otherCoin', { coin: other?.name || asset.toUpperCase(), ticker }) };
    }
    if (isTokenContract(field.text)) return { ok: false, error: t('withdraw.link.tokenContract') };
    const verdict = checkAddressForNetwork(field.text, effectiveId, network?.name);
    if (verdict.ok) {
      return 'unchecked' in verdict ? { ok: true, text: field.text } : { ok: true, text: field.text, hint: t('withdraw.valid', { network: networkText }) };
    }
    const detected = addressFamilyOf(field.text);
    if (detected) {
      return { ok: false, error: t('withdraw.wrongNetwork', { detected: FAMILY_LABELS[detected], selected: networkText }) };
    }
    return { ok: false, error: network ? t('withdraw.invalid', { network: networkText }) : t('withdraw.invalidGeneric') };
  }, [address, coin, currencies, effectiveId, network, networkText, ticker, t]);

  // A saved look-alike would be called "Saved" by the send form from then on, so the address is
  // held to the send form's recipient rule: the same warnings, the same acknowledgement.
  const known = useMemo(
    () =>
      check?.ok
        ? recipientVerdict({
            raw: address,
            source: 'typed',
            coin: coinKey,
            effId: effectiveId,
            networkName: network?.name,
            beneficiaries: coinBeneficiaries,
            recents: history.recents,
            ownAddresses,
            bookState,
            feedState: history.feedState,
          })
        : null,
    [check?.ok, address, coinKey, effectiveId, network?.name, coinBeneficiaries, history.recents, ownAddresses, bookState, history.feedState],
  );
  const verdict = known?.verdict ?? null;
  const lookalike = verdict?.kind === 'lookalike' ? verdict.lookalike : null;
  const checking = verdict?.kind === 'checking';
  const warnings: string[] = [];
  if (lookalike) warnings.push(t(LOOKALIKE_WARNING_KEYS[lookalike.kind], { name: lookalike.name ?? '' }));
  if (verdict?.kind === 'self') warnings.push(t('withdraw.selfAddress'));
  if (verdict?.kind === 'new' && verdict.unchecked) warnings.push(t('withdraw.lookalike.unchecked'));
  if (known?.familyUnknown) warnings.push(t('withdraw.familyUnknown', { network: networkText }));
  const ackKey = known ? acknowledgementKey(known) : null;
  const needsAck = ackKey !== null && ack !== ackKey;

  const cleanName = cleanBeneficiaryName(name);
  // A typed name that reads like a stored one (the default never does).
  const nameLookalike = nameTouched ? lookalikeName(cleanName, stored) : null;
  const canSave = !!check?.ok && !checking && !needsAck && cleanName !== '' && !saving;

  async function save(event?: FormEvent) {
    event?.preventDefault();
    if (!canSave || !check?.ok) return;
    setSaving(true);
    const desc = description.trim().slice(0, DESCRIPTION_MAX);
    const result = await dispatch(
      createBeneficiary({ currency: effectiveId, name: cleanName, ...(desc ? { description: desc } : {}), data: { address: check.text } }),
    );
    setSaving(false);
    if (createBeneficiary.fulfilled.match(result)) onSaved(result.payload);
    else toast.error(beneficiaryErrorText(t, result.payload, 'addressBook.saveFailed'));
  }

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t('addressBook.new.title')}
      size="md"
      busy={saving}
      dismissible={!saving}
      className="ab-new"
      footer={
        <>
          <Button variant="ghost" onClick={onClose} disabled={saving}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" onClick={() => void save()} disabled={!canSave} loading={saving} data-e2e="ab-new-save">
            {t('addressBook.new.save')}
          </Button>
        </>
      }
    >
      <form className="ab-form" onSubmit={(e) => void save(e)} noValidate>
        <div className="ab-form__group">
          <span className="ab-form__label">
            {t('addressBook.new.coin')}
          </span>
          <div className="ab-chips" role="radiogroup" aria-label={t('addressBook.new.pickCoin')}>
            {coins.map((c) => (
              <button
                key={c.id}
                type="button"
                role="radio"
                aria-checked={c.id === coinId}
                className="ab-chip"
                data-e2e={`ab-new-coin-${c.id.toLowerCase()}`}
                onClick={() => {
                  setCoinId(c.id);
                  setNetworkChoice('');
                }}
              >
                {c.id.toUpperCase()}
              </button>
            ))}
          </div>
        </div>
        {networks.length > 1 && (
          <div className="ab-form__group">
            <span className="ab-form__label">{t('addressBook.new.network')}</span>
            <SegmentedControl
              ariaLabel={t('addressBook.new.network')}
              options={networks.map((n) => ({ value: n.name, label: n.label }))}
              value={network?.name ?? ''}
              onChange={setNetworkChoice}
              className="ab-networks"
            />
          </div>
        )}
        <Field
          label={t('addressBook.new.address')}
          mono
          value={address}
          onChange={(e) => setAddress(e.target.value)}
          placeholder={t('addressBook.new.addressPlaceholder')}
          autoComplete="off"
          spellCheck={false}
          error={check && !check.ok ? check.error : undefined}
          hint={check?.ok ? (checking ? t('withdraw.checkingRecipient') : warnings.length ? undefined : check.hint) : undefined}
          data-e2e="ab-new-address"
        />
        {warnings.length > 0 && (
          <Note tone="warn" data-e2e="ab-new-warning">
            <span className="ab-form__ack">
              {warnings.map((text) => (
                <span key={text}>{text}</span>
              ))}
              {lookalike && known && (
                <AddressDiff
                  typedLabel={t('withdraw.lookalike.typed')}
                  typed={splitAddressDiff(known.text, lookalike.address)}
                  knownLabel={t(LOOKALIKE_KNOWN_KEYS[lookalike.kind], { name: lookalike.name ?? '' })}
                  known={splitAddressDiff(lookalike.address, known.text)}
                />
              )}
              {needsAck && (
                <Button size="sm" onClick={() => setAck(ackKey)} data-e2e="ab-new-ack">
                  {t('withdraw.continueAnyway')}
                </Button>
              )}
            </span>
          </Note>
        )}
        <Field
          label={t('addressBook.new.name')}
          value={name}
          maxLength={BENEFICIARY_NAME_MAX}
          onChange={(e) => {
            setName(e.target.value);
            setNameTouched(true);
          }}
          placeholder={t('addressBook.new.namePlaceholder')}
          hint={
            nameLookalike !== null ? (
              <span className="ui-text--warn" data-e2e="ab-new-name-lookalike">
                {t('withdraw.review.nameLookalike', { name: nameLookalike })} · {cleanName.length}/{BENEFICIARY_NAME_MAX}
              </span>
            ) : (
              `${cleanName.length}/${BENEFICIARY_NAME_MAX}`
            )
          }
          data-e2e="ab-new-name"
        />
        <Field
          label={t('addressBook.new.description')}
          value={description}
          maxLength={DESCRIPTION_MAX}
          onChange={(e) => setDescription(e.target.value)}
          placeholder={t('addressBook.new.descriptionPlaceholder')}
          data-e2e="ab-new-description"
        />
        <Note tone="info">{t('addressBook.new.note')}</Note>
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}
