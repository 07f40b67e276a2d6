import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useStore } from 'react-redux';
import { useTranslation } from 'react-i18next';
import { Button, Field, Note, OtpInput, Switch, toast } from '../../../shared/ui';
import type { RootState } from '../../../app/store';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { fetchCurrencies } from '../../../data/currency/currencySlice';
import { fetchUserProfile } from '../../../data/profile/profileSlice';
import { ProfileSubnav } from '../../profile';
import {
  applyDustWaiver,
  balanceAction,
  balanceActionPath,
  currencyLookup,
  dustFingerprint,
  mergeVerdicts,
  recheckDecision,
  serverBlockersVerdict,
  shownBlockers,
  type DeletionVerdict,
  type DustRow,
  type ShownBlocker,
} from '../deletion';
import { checkDeletion, deleteAccount, resolvePendingDeletion, type DeleteAccountRejection } from '../deletionThunks';
import { DeleteBlocked, DeleteChecking, DustCard, SupportDialog } from './DeleteAccountParts';
import '../deleteAccount.css';

const K = 'account.delete';

export function DeleteAccountScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const navigate = useNavigate();
  const currencies = useAppSelector((s) => s.currency.currencies);
  const currenciesLoading = useAppSelector((s) => s.currency.loading);
  const emailPending = useAppSelector((s) => s.auth.emailPending);
  const registered = useAppSelector((s) => s.auth.deviceRegistered === true);
  const uid = useAppSelector((s) => s.auth.user?.uid || s.profile.userProfile?.uid || '');
  const otpFlag = useAppSelector((s) => s.profile.userProfile?.otp === true || s.auth.user?.otp === true);

  const [checking, setChecking] = useState(true);
  const [local, setLocal] = useState<DeletionVerdict | null>(null);
  const [server, setServer] = useState<DeletionVerdict | null>(null);
  const [password, setPassword] = useState('');
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [otp, setOtp] = useState('');
  const [otpAsked, setOtpAsked] = useState(false);
  const [otpMark, setOtpMark] = useState(false);
  const [confirmed, setConfirmed] = useState(false);
  const [waiver, setWaiver] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [supportOpen, setSupportOpen] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Resolves an earlier unanswered attempt first; true when the account turned out to be gone.
  const resolveGone = useCallback(async () => {
    let resolution = 'uncertain';
    try {
      resolution = await dispatch(resolvePendingDeletion()).unwrap();
    } catch {
      // counts as uncertain
    }
    if (resolution === 'deleted') {
      void navigate({ to: '/account-deleted' });
      return true;
    }
    return false;
  }, [dispatch, navigate]);

  const runCheck = useCallback(async () => {
    setChecking(true);
    if (await resolveGone()) return;
    const verdict = await checkDeletion();
    if (!mounted.current) return;
    setLocal(verdict);
    setChecking(false);
  }, [resolveGone]);

  useEffect(() => {
    void dispatch(fetchUserProfile());
    void dispatch(fetchCurrencies());
    setServer(null);
    void runCheck();
  }, [dispatch, runCheck]);

  const lookup = currencyLookup(currencies);
  const shown = local ? mergeVerdicts(applyDustWaiver(local, lookup), server) : null;
  const waitingForCurrencies = local !== null && local.blockers.includes('balance') && currencies.length === 0 && currenciesLoading;
  const dust: DustRow[] = shown?.dust ?? [];
  const twofa = otpFlag || otpAsked;
  const waived = dust.length === 0 || waiver === dustFingerprint(dust);
  const canDelete = !!shown?.eligible && password !== '' && (!twofa || /^\d{6}$/.test(otp)) && confirmed && waived && !submitting;

  function blockerCopy(blocker: ShownBlocker, verdict: DeletionVerdict) {
    const assets = verdict.fundedAssets.join(', ');
    if (blocker === 'balance') {
      const action = balanceAction(verdict.fundedRows, lookup);
      if (action.kind === 'support') {
        return { title: t(`${K}.blockers.balance.title`), body: t(`${K}.blockers.balance.bodySupport`, { assets }), action: t(`${K}.blockers.support.action`), run: () => setSupportOpen(true) };
      }
      const to = balanceActionPath(action);
      return { title: t(`${K}.blockers.balance.title`), body: t(`${K}.blockers.balance.body`, { assets }), action: t(`${K}.blockers.balance.action`), run: () => void navigate({ to }) };
    }
    const title = t(`${K}.blockers.${blocker}.title`);
    const body = t(`${K}.blockers.${blocker}.body`);
    switch (blocker) {
      case 'pending':
        return { title, body, action: t(`${K}.blockers.pending.action`), run: () => void navigate({ to: '/history' }) };
      case 'earn':
        return { title, body, action: t('desktop:deleteAccount.earnAction'), run: () => void navigate({ to: '/assets' }) };
      case 'support':
        return { title, body, action: t(`${K}.blockers.support.action`), run: () => setSupportOpen(true) };
      case 'verifyEmail':
        return { title, body, action: t(`${K}.blockers.verifyEmail.action`), run: () => void navigate({ to: '/verify-email' }) };
      default:
        return { title, body, action: t('common.retry'), run: () => void runCheck() };
    }
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!canDelete || !shown) return;
    setSubmitting(true);
    setPasswordError(null);
    setOtpMark(false);
    try {
      if (await resolveGone()) return;
      const raw = await checkDeletion();
      if (!mounted.current) return;
      const fresh = mergeVerdicts(applyDustWaiver(raw, currencyLookup(store.getState().currency.currencies)), server);
      const decision = recheckDecision(fresh, dust, waiver);
      if (decision.kind !== 'send') {
        setLocal(raw);
        if (decision.kind === 'changed') setWaiver(null);
        toast.error(decision.kind === 'blocked' && decision.message === 'unknown' ? t(`${K}.blockers.unknown.title`) : t(`${K}.changed`));
        return;
      }
      const freshDust = fresh.dust ?? [];
      const result = await dispatch(deleteAccount({ password, otpCode: twofa ? otp : null, waivedDust: freshDust }));
      if (deleteAccount.fulfilled.match(result)) {
        void navigate({ to: '/account-deleted' });
        return;
      }
      if (!mounted.current) return;
      const failure = (result.payload ?? { outcome: 'unknown' }) as DeleteAccountRejection;
      onFailure(failure);
    } finally {
      if (mounted.current) setSubmitting(false);
    }
  }

  function onFailure({ outcome, serverBlockers }: DeleteAccountRejection) {
    const text = t(`${K}.errors.${outcome}`, { defaultValue: t(`${K}.errors.unknown`) });
    switch (outcome) {
      case 'invalidPassword':
        setPasswordError(t(`${K}.errors.invalidPassword`));
        return;
      case 'invalidOtp':
      case 'otpRequired':
        setOtpAsked(true);
        setOtp('');
        setOtpMark(true);
        break;
      case 'serverBlocked':
        setServer(serverBlockersVerdict(serverBlockers ?? []));
        setConfirmed(false);
        setWaiver(null);
        void runCheck();
        break;
      case 'invalidWaivedDust':
        setWaiver(null);
        void runCheck();
        break;
      case 'sessionExpired':
        toast.error(text);
        void navigate({ to: registered ? '/session-expired' : '/login' });
        return;
      default:
        break;
    }
    toast.error(text);
  }

  const blockers = shown ? shownBlockers(shown.blockers, emailPending) : [];
  const showChecking = checking || !shown || waitingForCurrencies;

  let body;
  if (showChecking) {
    body = <DeleteChecking />;
  } else if (blockers.length > 0) {
    const copies = blockers.map((b) => ({ blocker: b, ...blockerCopy(b, shown!) }));
    body = <DeleteBlocked copies={copies} />;
  } else {
    body = (
      <form className="del-form" noValidate onSubmit={submit} data-e2e="delete-eligible">
        <Note tone="ok">{t(dust.length > 0 ? `${K}.clearDust` : `${K}.clear`)}</Note>
        {dust.length > 0 && <DustCard dust={dust} waived={waived} onWaive={setWaiver} />}
        <section className="del-card ui-card">
          <h2 className="ui-card__label">{t(`${K}.whatTitle`)}</h2>
          <ul className="del-what">
            <li>{t(`${K}.what.access`)}</li>
            <li>{t(`${K}.what.device`)}</li>
            <li>{t(`${K}.what.data`)}</li>
          </ul>
        </section>
        <Note tone="warn">{t(`${K}.irreversible`)}</Note>
        <section className="del-card ui-card">
          <h2 className="ui-card__label">{t(`${K}.confirmTitle`)}</h2>
          <Field
            label={t(`${K}.password`)}
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => {
              setPassword(e.target.value);
              setPasswordError(null);
            }}
            error={passwordError ?? undefined}
            data-e2e="delete-password"
          />
          {twofa && (
            <div className="del-otp" data-e2e="delete-otp">
              <span className="ui-field__label">{t(`${K}.otp`)}</span>
              <OtpInput
                value={otp}
                onChange={(v) => {
                  setOtp(v);
                  setOtpMark(false);
                }}
                label={t(`${K}.otp`)}
                error={otpMark}
              />
            </div>
          )}
          <div className="del-switch">
            <Switch checked={confirmed} onChange={setConfirmed} ariaLabel={t(`${K}.confirmLabel`)} />
            <span data-e2e="delete-confirm" onClick={() => setConfirmed((c) => !c)}>
              {t(`${K}.confirmLabel`)}
            </span>
          </div>
          <div className="del-actions">
            <Button type="submit" variant="danger" disabled={!canDelete} loading={submitting} data-e2e="delete-cta">
              {t(`${K}.cta`)}
            </Button>
          </div>
        </section>
      </form>
    );
  }

  return (
    <ProfileSubnav active="account">
      <header className="del-head">
        <h2 className="del-head__title">{t(`${K}.heading`)}</h2>
        <p className="ui-muted">{t(`${K}.lead`)}</p>
      </header>
      {body}
      <SupportDialog open={supportOpen} onClose={() => setSupportOpen(false)} uid={uid} />
    </ProfileSubnav>
  );
}
