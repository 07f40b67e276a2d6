// The UI kit every window's screens are built from.
export { ICONS, type IconName } from './icons';
export { Icon, type IconProps } from './Icon';
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { Field, type FieldProps } from './Field';
export { BrandMark, type BrandMarkProps } from './BrandMark';
export { Dialog, type DialogProps } from './Dialog';
export { Note, type NoteProps, type NoteTone } from './Note';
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
export { ToastHost } from './ToastHost';
export { CoinIcon, coinKey, COIN_ICON_PX, type CoinIconProps, type CoinIconSize } from './CoinIcon';
export { ThemeSync, applyTheme } from './ThemeSync';
export { cx } from './cx';
