// The modifier label follows the keyboard in front of the user (the web view's own platform), not
// the platform name the core reports to the backend, nor the user agent text the core may set.
export function modifierLabel(nav: Pick<Navigator, 'platform'> | undefined = globalThis.navigator): string {
  return /mac/i.test(nav?.platform ?? '') ? '⌘' : 'Ctrl';
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  return tag === 'input' || tag === 'textarea' || tag === 'select' || el.isContentEditable === true;
}
