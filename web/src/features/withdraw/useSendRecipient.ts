// The send form's recipient: the coin and network sent from, the address it goes to and how that
// checks out against the book and the history, and the name and note it is sent with.
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SendSearch } from '../../shared/searchParams';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { getBridge, hasBridge } from '../../bridge/registry';
import { NO_VALUE } from '../../shared/format/formatters';
import { fetchBeneficiaries, selectBeneficiaries, selectBookStateFor, sendableCoins } from '../beneficiaries';
import {
  acknowledgementKey,
  cleanBeneficiaryName,
  lookalikeName,
  useNameTable,
  recipientVerdict,
  useRecipientHistory,
  type NetworkOption,
  type RecipientSource,
} from '../../data/recipients';
import { networkLabel, ownDepositAddresses } from '../../data/wallet/networks';
import type { CurrencyRecord } from '../../data/wallet/records';
import { resolveSendContext, resolveSendId } from './sendContext';
import { defaultSendName, needsRouteCorrection, trustLineOf } from './sendRules';
import { verdictMessage } from './screens/RecipientSection';
import { localDate } from './screens/SendParts';
import { coinOf } from '../../shared/coins';

export function useSendRecipient(contextId: string) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const search = useSearch({ strict: false }) as SendSearch;
  const currencies = useAppSelector((s) => s.currency.currencies) as unknown as CurrencyRecord[];
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const allBeneficiaries = useAppSelector(selectBeneficiaries);

  const context = useMemo(() => resolveSendContext(contextId, currencies), [contextId, currencies])!;
  const coin = context.parent.id.toLowerCase();
  const eff = context.effective;
  const effId = eff.id;
  const ticker = coin.toUpperCase();
  const precision = eff.precision;
  const fee = eff.withdrawFee;
  const label = context.networkName ? networkLabel(context.networkName, context.networkLongName) : context.parent.name || ticker;
  const coins = useMemo(() => sendableCoins(currencies), [currencies]);

  const [raw, setRaw] = useState(search.address ?? '');
  const [source, setSource] = useState<RecipientSource>(search.address ? 'param' : 'typed');
  // The warning the user chose to continue past (its acknowledgement key).
  const [ack, setAck] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const [note, setNote] = useState('');
  const addressRef = useRef<HTMLInputElement>(null);

  // Route correction once per mount: a coin without balance opens its funded network.
  const corrected = useRef(false);
  useEffect(() => {
    if (corrected.current || !needsRouteCorrection(contextId, search.address, wallets.length, context.availableNetworks.length)) return;
    corrected.current = true;
    const target = resolveSendId(context.parent, wallets);
    if (target !== contextId.toLowerCase()) {
      void navigate({ to: '/send/$id', params: { id: target }, search: { amount: search.amount }, replace: true });
    }
  }, [contextId, context, search.address, search.amount, wallets, navigate]);

  // The coin's entries, and the network's own where the backend files them under the network id.
  useEffect(() => {
    void dispatch(fetchBeneficiaries({ currency: coin }));
    if (effId !== coin) void dispatch(fetchBeneficiaries({ currency: effId }));
  }, [dispatch, coin, effId]);

  const coinBeneficiaries = useMemo(
    () => allBeneficiaries.filter((b) => coinOf(String(b.currency)) === coin && b.state !== 'archived'),
    [allBeneficiaries, coin],
  );
  // Only entries of this very currency can receive this send.
  const networkBeneficiaries = useMemo(() => coinBeneficiaries.filter((b) => String(b.currency).toLowerCase() === effId), [coinBeneficiaries, effId]);
  const active = useMemo(() => networkBeneficiaries.filter((b) => b.state === 'active'), [networkBeneficiaries]);
  // Only the requests that serve this coin's entries decide whether they are known.
  const bookState = useAppSelector((s) => selectBookStateFor(s, [coin, effId]));

  const ownAddresses = useMemo(
    () => ownDepositAddresses(wallets, coin, context.availableNetworks.map((n) => n.effectiveId)),
    [wallets, coin, context.availableNetworks],
  );
  const history = useRecipientHistory(coin, effId, active, ownAddresses[0] ?? null);

  const networks: NetworkOption[] = useMemo(
    () =>
      context.availableNetworks.map((n) => ({
        effectiveId: n.effectiveId,
        name: n.name,
        label: networkLabel(n.name, n.longName),
        withdrawalEnabled: n.withdrawalEnabled,
      })),
    [context.availableNetworks],
  );
  const check = useMemo(
    () =>
      recipientVerdict({
        raw,
        source,
        coin,
        effId,
        networkName: context.networkName,
        networks,
        beneficiaries: coinBeneficiaries,
        recents: history.recents,
        ownAddresses,
        bookState,
        feedState: history.feedState,
      }),
    [raw, source, coin, effId, context.networkName, networks, coinBeneficiaries, history.recents, ownAddresses, bookState, history.feedState],
  );
  const verdict = check.verdict;
  const message = verdictMessage(check, t, ticker, label);
  const savedBeneficiary = verdict.kind === 'saved' ? verdict.beneficiary : null;

  const ackKey = acknowledgementKey(check);
  const acked = ackKey !== null && ack === ackKey;

  // Recipient changes.
  const changeRecipient = useCallback((next: string, src: RecipientSource) => {
    setRaw(next);
    setSource(src);
    setAck(null);
  }, []);

  useEffect(() => {
    if (!raw) addressRef.current?.focus();
    // On entering a network only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [effId]);

  // Default name for a new address.
  const linkLabel = check.meta?.label?.trim() ?? '';
  // A link's label is a default only once names can be told apart from look-alikes.
  const namesReady = useNameTable();
  const defaultName = useMemo(() => {
    const coinName = context.parent.name || ticker;
    return defaultSendName(namesReady ? linkLabel : '', bookState, allBeneficiaries, coinName, t('withdraw.review.defaultName', { coin: coinName }));
  }, [namesReady, linkLabel, bookState, allBeneficiaries, context.parent.name, ticker, t]);
  const nameInUse = nameTouched ? name : defaultName;
  // A typed name that reads like a stored one (the default never does).
  const nameLookalike = nameTouched ? lookalikeName(cleanBeneficiaryName(name), allBeneficiaries) : null;

  const paste = async () => {
    if (!hasBridge()) return;
    try {
      const text = await getBridge().clipboard.read();
      if (text) changeRecipient(text, 'paste');
    } catch {
      // nothing to paste
    }
  };

  const goTo = (target: string, keep: { address?: string; amount?: string }) =>
    void navigate({ to: '/send/$id', params: { id: target }, search: keep });

  const trust = check.valid ? history.trustOf(check.text) : null;

  const recipientSummary = savedBeneficiary ? String(savedBeneficiary.name ?? '') : check.valid ? t('withdraw.recipient.new') : NO_VALUE;
  const trustKind = trustLineOf(check.valid, trust, verdict.kind === 'saved');
  const trustLine =
    trustKind === 'known' && trust?.kind === 'known'
      ? t('withdraw.review.trustKnown', { date: localDate(trust.lastAt, lang) })
      : trustKind === 'first'
        ? t('withdraw.review.trustFirst')
        : trustKind === 'newAddress'
          ? t('withdraw.review.newAddress')
          : null;

  return {
    search,
    currencies,
    wallets,
    coin,
    eff,
    effId,
    ticker,
    precision,
    fee,
    label,
    coins,
    raw,
    source,
    ack,
    setAck,
    setName,
    setNameTouched,
    note,
    setNote,
    addressRef,
    active,
    history,
    networks,
    networkBeneficiaries,
    check,
    verdict,
    message,
    savedBeneficiary,
    ackKey,
    acked,
    changeRecipient,
    defaultName,
    nameInUse,
    nameLookalike,
    paste,
    goTo,
    trust,
    recipientSummary,
    trustLine,
  };
}

export type SendRecipient = ReturnType<typeof useSendRecipient>;
