// The asset rows of the signed-in user as the asset screens list them.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../../shared/store/hooks';
import { selectCurrencyMap, selectDisplayFx } from '../../../data/wallet/amounts';
import { buildAssetRow, sortAssetRows, topAssetRows, type AssetRow } from '../assetRows';

export interface AssetRowsOptions {
  search?: string;
  includeHidden?: boolean;
  top?: number;
  coinOnly?: boolean;
  raw?: boolean;
  onlyHidden?: boolean;
}

export interface AssetRowsResult {
  rows: AssetRow[];
  hidden: boolean;
  code: string;
  assetCount: number;
  hiddenCount: number;
  sort: string;
}

export function useAssetRows(options: AssetRowsOptions = {}): AssetRowsResult {
  const { search = '', includeHidden = false, top, coinOnly = true, raw = false, onlyHidden = false } = options;
  const { i18n } = useTranslation();
  const lang = i18n.language;
  const wallets = useAppSelector((s) => s.wallet.wallets);
  const byId = useAppSelector(selectCurrencyMap);
  const fx = useAppSelector(selectDisplayFx);
  const prefs = useAppSelector((s) => s.preferences);
  const { displayCurrency: code, favorites, hiddenAssets, walletSort: sort, walletHideZero, walletFavoritesOnly, hideBalances } = prefs;

  // Built once per change of the wallets or their prices; a search only filters them.
  const built = useMemo(() => {
    const coins = wallets.filter((w) => w.type !== 'fiat');
    const source = coinOnly ? coins : wallets;
    return { coins, rows: source.map((w) => buildAssetRow(w, { byId, fx, code, favorites, hiddenAssets, lang })) };
  }, [wallets, byId, fx, code, favorites, hiddenAssets, lang, coinOnly]);

  return useMemo(() => {
    const { coins } = built;
    let { rows } = built;
    const needle = search.trim().toLowerCase();
    if (needle) rows = rows.filter((r) => r.code.toLowerCase().includes(needle) || r.name.toLowerCase().includes(needle));
    if (onlyHidden) rows = rows.filter((r) => r.isHidden);
    else if (!includeHidden) rows = rows.filter((r) => !r.isHidden);
    if (top === undefined && !raw && !onlyHidden) {
      if (walletHideZero) rows = rows.filter((r) => r.total > 0);
      if (walletFavoritesOnly) rows = rows.filter((r) => r.isFavorite);
    }
    rows = top !== undefined ? topAssetRows(rows, top, sort) : sortAssetRows(rows, sort);
    const hiddenCount = coins.filter((w) => hiddenAssets.includes(w.currency.toLowerCase())).length;
    return { rows, hidden: hideBalances, code, assetCount: coins.length - hiddenCount, hiddenCount, sort };
  }, [built, code, hiddenAssets, search, includeHidden, top, raw, onlyHidden, sort, walletHideZero, walletFavoritesOnly, hideBalances]);
}
