import { useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon, SegmentedControl, Switch, useDesktopPrefs } from '../../../shared/ui';
import { useAppDispatch, useAppSelector } from '../../../shared/store/hooks';
import { getLanguagePreference, setLanguagePreference, subscribeLanguagePreference, type LanguagePreference } from '../../../shared/i18n';
import { DISPLAY_CURRENCIES, DEFAULT_NOTIF_PREFS, type NotifPrefs } from '../../../data/preferences/preferences';
import { setDisplayCurrency, setHideBalances, setNotifPref, setTheme } from '../../../data/preferences/preferencesSlice';
import { ProfileSubnav, Row, Section } from '../ProfileSubnav';

const LANGUAGES: { value: LanguagePreference; label: string }[] = [
  { value: 'system', label: 'desktop:prefs.langAuto' },
  { value: 'tr-TR', label: 'preferences.langNames.tr' },
  { value: 'en-EN', label: 'preferences.langNames.en' },
  { value: 'ru-RU', label: 'preferences.langNames.ru' },
  { value: 'pl-PL', label: 'preferences.langNames.pl' },
];

const CLIPBOARD_CHOICES = [0, 30, 60, 120] as const;

function SwitchRow({ title, sub, checked, onChange, disabled, e2e }: { title: string; sub?: ReactNode; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean; e2e: string }) {
  return (
    <Row title={title} sub={sub} e2e={e2e}>
      <Switch checked={checked} onChange={onChange} disabled={disabled} ariaLabel={title} />
    </Row>
  );
}

export function PreferencesScreen() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const theme = useAppSelector((s) => s.preferences.theme);
  const currency = useAppSelector((s) => s.preferences.displayCurrency);
  const notif: NotifPrefs = useAppSelector((s) => s.preferences.notifPrefs) ?? DEFAULT_NOTIF_PREFS;
  const hide = useAppSelector((s) => s.preferences.hideBalances);
  const fx = useAppSelector((s) => s.rates.fx) as Record<string, number | undefined>;
  const language = useSyncExternalStore(subscribeLanguagePreference, getLanguagePreference);
  const [desktop, updateDesktop] = useDesktopPrefs();

  const hasRate = (code: string) => code === 'USD' || (typeof fx[code] === 'number' && fx[code]! > 0);
  const someMissing = DISPLAY_CURRENCIES.some((c) => !hasRate(c));
  const clipboard = (CLIPBOARD_CHOICES as readonly number[]).includes(desktop.clipboardClearS) ? desktop.clipboardClearS : 60;

  return (
    <ProfileSubnav active="preferences">
      <Section title={t('preferences.sections.appearance')} e2e="prefs-appearance">
        <Row title={t('preferences.theme.label')}>
          <SegmentedControl
            ariaLabel={t('preferences.theme.label')}
            value={theme}
            onChange={(v) => dispatch(setTheme(v))}
            options={(['system', 'light', 'dark'] as const).map((v) => ({ value: v, label: <span data-e2e={`prefs-theme-${v}`}>{t(`preferences.theme.${v}`)}</span> }))}
          />
        </Row>
      </Section>

      <Section title={t('preferences.sections.region')} e2e="prefs-region">
        <Row title={t('preferences.language')} sub={t('desktop:prefs.langAutoSub')}>
          <span className="profile-select">
            <select
              className="profile-select__control"
              aria-label={t('preferences.language')}
              value={language}
              onChange={(e) => void setLanguagePreference(e.target.value as LanguagePreference)}
              data-e2e="prefs-language"
            >
              {LANGUAGES.map((l) => (
                <option key={l.value} value={l.value}>
                  {t(l.label)}
                </option>
              ))}
            </select>
            <Icon name="chevron-down" size={16} className="profile-select__chevron" />
          </span>
        </Row>
        <Row
          title={t('preferences.currency.title')}
          sub={
            <>
              {t('preferences.currency.sub')}
              {someMissing && <span className="ui-muted" data-e2e="prefs-currency-soon">{` · ${t('preferences.currency.soon')}`}</span>}
            </>
          }
        >
          <SegmentedControl
            ariaLabel={t('preferences.currency.title')}
            value={currency}
            onChange={(v) => dispatch(setDisplayCurrency(v))}
            options={DISPLAY_CURRENCIES.map((c) => ({ value: c, label: c, disabled: !hasRate(c) }))}
          />
        </Row>
      </Section>

      <Section title={t('preferences.sections.notifications')} e2e="prefs-notifications">
        <SwitchRow title={t('preferences.notif.tx')} sub={t('preferences.notif.txSub')} checked={notif.tx} onChange={(v) => dispatch(setNotifPref({ key: 'tx', value: v }))} e2e="prefs-notif-tx" />
        <SwitchRow title={t('preferences.notif.price')} sub={t('preferences.soon')} checked={false} onChange={() => undefined} disabled e2e="prefs-notif-price" />
        <SwitchRow title={t('preferences.notif.earn')} sub={t('preferences.notif.earnSub')} checked={notif.earn} onChange={(v) => dispatch(setNotifPref({ key: 'earn', value: v }))} e2e="prefs-notif-earn" />
        <SwitchRow title={t('preferences.notif.promo')} checked={notif.promo} onChange={(v) => dispatch(setNotifPref({ key: 'promo', value: v }))} e2e="prefs-notif-promo" />
      </Section>

      <Section title={t('preferences.sections.privacy')} e2e="prefs-privacy">
        <SwitchRow title={t('preferences.privacy.hide')} sub={t('preferences.privacy.hideSub')} checked={hide} onChange={(v) => dispatch(setHideBalances(v))} e2e="prefs-hide" />
        <Row title={t('desktop:prefs.clipboard')} sub={t('desktop:prefs.clipboardSub')}>
          <SegmentedControl
            ariaLabel={t('desktop:prefs.clipboard')}
            value={String(clipboard)}
            onChange={(v) => updateDesktop({ clipboardClearS: Number(v) })}
            options={CLIPBOARD_CHOICES.map((s) => ({ value: String(s), label: s === 0 ? t('desktop:prefs.off') : t('desktop:prefs.seconds', { s }) }))}
          />
        </Row>
      </Section>
    </ProfileSubnav>
  );
}
