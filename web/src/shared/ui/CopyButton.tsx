import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getBridge, hasBridge } from '../../bridge/registry';
import { Button, type ButtonProps } from './Button';
import { useDesktopPrefs } from './desktopPrefs';
import { toast as toasts } from './toast';

export interface CopyButtonProps extends Omit<ButtonProps, 'onClick' | 'children'> {
  text: string;
  label?: string;
  copiedLabel?: string;
  // Seconds until the core clears the clipboard; by default the desktop preference.
  clearAfterS?: number;
  toast?: boolean;
}

const COPIED_MS = 2000;

async function copyText(text: string, clearAfterS: number): Promise<void> {
  if (hasBridge()) {
    await getBridge().clipboard.copy(text, { clearAfterS });
    return;
  }
  // Outside the shell (page development) the browser's clipboard stands in; nothing clears it.
  if (!navigator.clipboard) throw new Error('clipboard unavailable');
  await navigator.clipboard.writeText(text);
}

// Copies through the core, which clears the clipboard again after the chosen delay.
export function CopyButton({
  text,
  label,
  copiedLabel,
  clearAfterS,
  toast = true,
  icon = 'copy',
  'aria-label': ariaLabel,
  ...rest
}: CopyButtonProps) {
  const { t } = useTranslation();
  const [prefs] = useDesktopPrefs();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const onClick = async () => {
    const seconds = clearAfterS ?? prefs.clipboardClearS;
    try {
      await copyText(text, seconds);
    } catch {
      toasts.error(t('common.error'));
      return;
    }
    if (mounted.current) {
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        if (mounted.current) setCopied(false);
      }, COPIED_MS);
    }
    if (toast) {
      toasts.show({
        type: 'success',
        title: t('common.copied'),
        icon: 'copy',
        ...(seconds > 0 ? { message: t('desktop:clipboard.copied', { seconds }) } : {}),
      });
    }
  };

  const shown = copied ? (copiedLabel ?? t('common.copied')) : label;
  // While it shows a text that text is its name; as an icon alone it is named by aria-label, or "Copy".
  const name = shown ? undefined : (ariaLabel ?? t('a11y.copy'));
  return (
    <Button {...rest} icon={copied ? 'check' : icon} onClick={() => void onClick()} aria-label={name} aria-live="polite">
      {shown}
    </Button>
  );
}
