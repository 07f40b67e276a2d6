// The modifier label follows the keyboard in front of the user (the web view's own platform), not
// the platform name the core reports to the backend, nor the user agent text the core may set.
export function modifierLabel(nav: Pick<Navigator, 'platform'> | undefined = globalThis.navigator): string {
  return /mac/i.test(nav?.platform ?? '') ? '⌘' : 'Ctrl';
}

// A shortcut as this keyboard's platform writes it: "Ctrl+K" and "Shift+H", or "⌘K" and "⇧H" on a Mac.
export function shortcutLabel(key: string, modifier: 'command' | 'shift' = 'command', nav: Pick<Navigator, 'platform'> | undefined = globalThis.navigator): string {
  const mac = modifierLabel(nav) === '⌘';
  if (modifier === 'shift') return mac ? `⇧${key}` : `Shift+${key}`;
  return mac ? `⌘${key}` : `Ctrl+${key}`;
}

// A palette entry's hint: a digit or L is held with the command modifier, "Shift+X" with Shift.
export function paletteHintLabel(kbd: string, nav: Pick<Navigator, 'platform'> | undefined = globalThis.navigator): string {
  if (/^[0-9L]$/.test(kbd)) return shortcutLabel(kbd, 'command', nav);
  const shift = /^Shift\+(.)$/.exec(kbd);
  return shift ? shortcutLabel(shift[1]!, 'shift', nav) : kbd;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  return tag === 'input' || tag === 'textarea' || tag === 'select' || el.isContentEditable === true;
}
