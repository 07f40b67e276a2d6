// The UI kit every window's screens are built from.
export { ICONS, type IconName } from './icons';
export { Icon, type IconProps } from './Icon';
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { Field, type FieldProps } from './Field';
export { BrandMark, type BrandMarkProps } from './BrandMark';
export { Dialog, type DialogProps } from './Dialog';
export { Note, type NoteProps, type NoteTone } from './Note';
export { ResultCard, type ResultCardProps } from './ResultCard';
export { SegmentedControl, type SegmentedControlProps, type SegmentOption } from './SegmentedControl';
export { Switch, type SwitchProps } from './Switch';
export {
  toast,
  toastLifetimeMs,
  MAX_TOASTS,
  type Toast,
  type ToastAction,
  type ToastInput,
  type ToastTone,
  type ToastType,
} from './toast';
export { useAppInfo } from './useAppInfo';
export { useLogExport } from './useLogExport';
export { ToastHost } from './ToastHost';
export { CoinIcon, COIN_ICON_PX, type CoinIconProps, type CoinIconSize } from './CoinIcon';
export { cx } from './cx';
export { OtpInput, otpDigits, type OtpInputProps } from './OtpInput';
export { PinDots, type PinDotsProps } from './PinDots';
export { PinKeypad, type PinKeypadProps } from './PinKeypad';
export { usePinEntry, type PinEntry } from './usePinEntry';
export { QrCode, type QrCodeProps } from './QrCode';
export { qrPngBase64 } from './qr';
export { AddressChunks, addressGroups, type AddressChunksProps } from './AddressChunks';
export { AddressDiff, type AddressDiffProps } from './AddressDiff';
export { AddressFingerprint, fingerprintColors, type AddressFingerprintProps } from './AddressFingerprint';
export { CopyButton, type CopyButtonProps } from './CopyButton';
export {
  useDesktopPrefs,
  getDesktopPrefs,
  updateDesktopPrefs,
  loadDesktopPrefs,
  parseDesktopPrefs,
  DEFAULT_DESKTOP_PREFS,
  type DesktopPrefs,
} from './desktopPrefs';
export { PriceChart, timeAxisLabels, chartData, type ChartTone, type PriceChartProps } from './PriceChart';
export { openExternalLink } from './openExternalLink';
export { TriedAgain, visibleTry, VISIBLE_TRY_MS } from './TryAgain';
export { SpacerRow, useWindowedList, type WindowedList, type WindowedListOptions } from './useWindowedList';
