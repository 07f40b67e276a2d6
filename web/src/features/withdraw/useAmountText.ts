// An amount in the page's language, trailing zeros trimmed, with its code.
import { useTranslation } from 'react-i18next';
import { formatAmount } from '../../shared/format/formatters';

export function useAmountText() {
  const { i18n } = useTranslation();
  return (value: string, precision: number, code?: string) => formatAmount(value, precision, { lang: i18n.language, trimZeros: true, code });
}
