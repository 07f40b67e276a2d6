// What the security dialogs share.
export interface DialogBase {
  open: boolean;
  onClose: () => void;
}

export const digitsOnly = (text: string, max = 6) => text.replace(/\D/g, '').slice(0, max);
