// The command palette: jump anywhere, act on a coin, or type "send 100 usdt to ayşe".
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { CoinIcon, Icon } from '../../shared/ui';
import { useAppDispatch, useAppSelector } from '../../shared/store/hooks';
import { setTheme, toggleHideBalances } from '../../data/preferences/preferencesSlice';
import { selectCurrencyMap } from '../../data/wallet/amounts';
import { fetchBeneficiaries } from '../../data/beneficiaries/beneficiariesSlice';
import { coinEntries, fixedEntries, intentEntries, paletteCoins, shownEntries, type PaletteEntry } from './paletteEntries';
import { lockFromShell } from './lock';
import { paletteHintLabel } from './keyboard';

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
}

interface PaletteRowProps {
  entry: PaletteEntry;
  index: number;
  active: boolean;
  onSelect: (index: number) => void;
  onRun: (entry: PaletteEntry) => void;
}

// One entry; a new query draws again only the entries that changed place or selection.
const PaletteRow = memo(function PaletteRow({ entry, index, active, onSelect, onRun }: PaletteRowProps) {
  return (
    <li
      id={`palette-opt-${index}`}
      data-index={index}
      data-e2e="palette-entry"
      data-id={entry.id}
      role="option"
      aria-selected={active}
      className={active ? 'palette__item palette__item--active' : 'palette__item'}
      onMouseMove={() => !active && onSelect(index)}
      onClick={() => onRun(entry)}
    >
      <span className="palette__icon">{entry.coin ? <CoinIcon code={entry.coin} size="sm" /> : entry.icon && <Icon name={entry.icon} size={18} />}</span>
      <span className="palette__label">{entry.label}</span>
      {entry.hint && <span className="palette__hint">{entry.hint}</span>}
      {entry.kbd && <kbd className="palette__kbd">{paletteHintLabel(entry.kbd)}</kbd>}
    </li>
  );
});

export function CommandPalette({ open, onClose }: CommandPaletteProps) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const dispatch = useAppDispatch();
  const byId = useAppSelector(selectCurrencyMap);
  const hidden = useAppSelector((s) => s.preferences.hideBalances);
  const theme = useAppSelector((s) => s.preferences.theme);
  const beneficiaries = useAppSelector((s) => s.beneficiaries.beneficiaries);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (!open) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setQuery('');
    setSelected(0);
    const focus = setTimeout(() => inputRef.current?.focus(), 30);
    // The palette's "send … to <name>" needs the address book even before it was ever opened.
    if (beneficiaries.length === 0) void dispatch(fetchBeneficiaries());
    return () => {
      clearTimeout(focus);
      // Closed: the focus goes back to where it was, unless something else has taken it.
      const active = document.activeElement;
      if (opener?.isConnected && (!active || active === document.body)) opener.focus({ preventScroll: true });
    };
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const dark = theme === 'dark' || (theme === 'system' && globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches === true);
  const coins = useMemo(() => paletteCoins(byId), [byId]);
  const all = useMemo(() => [...fixedEntries(t, { hidden, dark }), ...coinEntries(t, coins)], [t, hidden, dark, coins]);
  const lang = i18n.language;
  const intents = useMemo(() => intentEntries(t, query, coins.map((c) => c.id), beneficiaries, lang), [t, query, coins, beneficiaries, lang]);
  const shown = useMemo(() => shownEntries(all, intents, query), [all, intents, query]);

  useEffect(() => {
    listRef.current?.querySelector<HTMLElement>(`[data-index="${selected}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const latest = useRef({ onClose, dark });
  latest.current = { onClose, dark };
  const run = useCallback(
    (entry: PaletteEntry | undefined) => {
      if (!entry) return;
      const action = entry.run;
      latest.current.onClose();
      if (action.kind === 'go') void navigate({ to: action.to, search: action.search ?? {} });
      else if (action.kind === 'toggleHide') dispatch(toggleHideBalances());
      else if (action.kind === 'toggleTheme') dispatch(setTheme(latest.current.dark ? 'light' : 'dark'));
      else lockFromShell();
    },
    [navigate, dispatch],
  );

  if (!open) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setSelected((i) => Math.min(i + 1, Math.max(shown.length - 1, 0)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setSelected((i) => Math.max(i - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      run(shown[selected]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  const activeId = shown[selected] ? `palette-opt-${selected}` : undefined;
  return (
    <div className="palette-backdrop" data-e2e="palette" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="palette" role="dialog" aria-modal="true" aria-label={t('desktop:shell.commandPalette')}>
        <div className="palette__search">
          <Icon name="search" size={18} />
          <input
            ref={inputRef}
            className="palette__input"
            data-e2e="palette-input"
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={activeId}
            aria-autocomplete="list"
            placeholder={t('desktop:palette.placeholder')}
            title={t('desktop:palette.placeholder')}
            aria-label={t('desktop:palette.placeholder')}
            value={query}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKeyDown}
          />
          <kbd className="palette__kbd">Esc</kbd>
        </div>
        <ul className="palette__list" id="palette-list" role="listbox" ref={listRef}>
          {shown.length === 0 ? (
            <li className="palette__empty" role="option" aria-disabled="true" aria-selected="false">
              {t('desktop:palette.empty')}
            </li>
          ) : (
            shown.map((entry, index) => <PaletteRow key={entry.id} entry={entry} index={index} active={index === selected} onSelect={setSelected} onRun={run} />)
          )}
        </ul>
        <div className="palette__footer">{t('desktop:palette.hint')}</div>
      </div>
    </div>
  );
}
