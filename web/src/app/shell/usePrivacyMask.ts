// Hides the balances after the window has been out of view for two minutes.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { setHideBalances } from '../../data/preferences/preferencesSlice';
import { toast } from '../../shared/ui';

export const PRIVACY_MASK_MS = 120_000;

export function usePrivacyMask(): void {
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const dispatch = useAppDispatch();
  const { t } = useTranslation();
  useEffect(() => {
    if (hidden) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const cancel = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const start = () => {
      cancel();
      timer = setTimeout(() => {
        timer = null;
        dispatch(setHideBalances(true));
        toast.info(t('desktop:privacy.masked'));
      }, PRIVACY_MASK_MS);
    };
    const onVisibility = () => (document.visibilityState === 'hidden' ? start() : cancel());
    window.addEventListener('blur', start);
    window.addEventListener('focus', cancel);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      cancel();
      window.removeEventListener('blur', start);
      window.removeEventListener('focus', cancel);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [hidden, dispatch, t]);
}
