// The security screen's dialogs: password, PIN, and turning two-factor on and off.
export { PasswordDialog } from './PasswordDialog';
export { PinDialog } from './PinDialog';
export { TwofaDisableDialog, TwofaEnableDialog } from './TwofaDialogs';
