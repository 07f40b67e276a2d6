// Window-wide keyboard shortcuts of the signed-in shell.
import { useEffect, useRef } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { toggleHideBalances } from '../../data/preferences/preferencesSlice';
import { lockFromShell } from './lock';
import { isEditableTarget } from './keyboard';
import { digitTarget } from '../areas';
import { selectConvertAvailable } from '../../data/convert/convertSlice';

export function useGlobalShortcuts(openPalette: () => void): void {
  const navigate = useNavigate();
  const dispatch = useAppDispatch();
  // The sidebar shows the convert entry's hint while convert is available; the key follows it.
  const convertOn = useAppSelector(selectConvertAvailable);
  const open = useRef(openPalette);
  open.current = openPalette;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const mod = event.metaKey || event.ctrlKey;
      const key = event.key;
      if (mod && !event.altKey) {
        if (key.toLowerCase() === 'k') {
          event.preventDefault();
          open.current();
          return;
        }
        if (key.toLowerCase() === 'l' && !event.shiftKey) {
          event.preventDefault();
          lockFromShell();
          return;
        }
        const digit = event.code?.startsWith('Digit') ? event.code.slice(5) : key;
        const to = digitTarget(digit, convertOn);
        if (to && !event.shiftKey) {
          event.preventDefault();
          void navigate({ to });
        }
        return;
      }
      if (event.altKey || isEditableTarget(event.target)) return;
      if (key === '/') {
        event.preventDefault();
        open.current();
      } else if (event.shiftKey && key.toLowerCase() === 'h') {
        event.preventDefault();
        dispatch(toggleHideBalances());
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [navigate, dispatch, convertOn]);
}
