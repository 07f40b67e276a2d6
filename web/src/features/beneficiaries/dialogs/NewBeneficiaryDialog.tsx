import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { Button, Dialog, Field, Note, SegmentedControl, toast } from '../../../shared/ui';
import {
  BENEFICIARY_NAME_MAX,
  FAMILY_LABELS,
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
} from '../../../data/recipients';
import { createBeneficiary, type Beneficiary } from '../../../data/beneficiaries/beneficiariesSlice';
import { sendableCoins, withdrawNetworks } from '../coins';
import { beneficiaryErrorText } from '../errorText';
import '../addressBook.css';

export const DESCRIPTION_MAX = 120;

export interface NewBeneficiaryDialogProps {
  open: boolean;
  onClose: () => void;
  onSaved: (beneficiary: Beneficiary) => void;
  initialCoin?: string;
}

// `unchecked`: the network's address format is not known; saving needs the user's go-ahead.
type AddressCheck = { ok: true; text: string; hint?: string; unchecked?: boolean } | { ok: false; error: string | null };

export function NewBeneficiaryDialog({ open, onClose, onSaved, initialCoin }: NewBeneficiaryDialogProps) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const currencies = useAppSelector((s) => s.currency.currencies);
  const stored = useAppSelector((s) => s.beneficiaries.beneficiaries);
  const coins = useMemo(() => sendableCoins(currencies), [currencies]);

  const [coinId, setCoinId] = useState('');
  const [networkChoice, setNetworkChoice] = useState('');
  const [address, setAddress] = useState('');
  const [name, setName] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const [description, setDescription] = useState('');
  const [saving, setSaving] = useState(false);
  // The unchecked address the user chose to save anyway.
  const [acked, setAcked] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    const wanted = initialCoin?.toLowerCase().split('.', 1)[0];
    setCoinId(coins.find((c) => c.id.toLowerCase() === wanted)?.id ?? coins[0]?.id ?? '');
    setNetworkChoice('');
    setAddress('');
    setName('');
    setNameTouched(false);
    setDescription('');
    setSaving(false);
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
      return 'unchecked' in verdict ? { ok: true, text: field.text, unchecked: true } : { ok: true, text: field.text, hint: t('withdraw.valid', { network: networkText }) };
    }
    const detected = addressFamilyOf(field.text);
    if (detected) {
      return { ok: false, error: t('withdraw.wrongNetwork', { detected: FAMILY_LABELS[detected], selected: networkText }) };
    }
    return { ok: false, error: network ? t('withdraw.invalid', { network: networkText }) : t('withdraw.invalidGeneric') };
  }, [address, coin, currencies, effectiveId, network, networkText, ticker, t]);

  const cleanName = cleanBeneficiaryName(name);
  // A typed name that reads like a stored one (the default never does).
  const nameLookalike = nameTouched ? lookalikeName(cleanName, stored) : null;
  const needsAck = !!check?.ok && !!check.unchecked && acked !== check.text;
  const canSave = !!check?.ok && !needsAck && cleanName !== '' && !saving;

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
          hint={check?.ok ? check.hint : undefined}
          data-e2e="ab-new-address"
        />
        {check?.ok && check.unchecked && (
          <Note tone="warn">
            <span className="ab-form__ack">
              {t('withdraw.familyUnknown', { network: networkText })}
              {needsAck && (
                <Button size="sm" onClick={() => setAcked(check.text)} data-e2e="ab-new-ack">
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
