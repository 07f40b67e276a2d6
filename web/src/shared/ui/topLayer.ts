// The open modal dialogs, innermost last. While one is open everything outside it is inert, so
// overlays that must stay usable above it (the toast region) move into the innermost one and
// listen here for changes.
const listeners = new Set<() => void>();
const modals: HTMLElement[] = [];

export function onTopLayerChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function changed(): void {
  for (const listener of [...listeners]) listener();
}

export function modalOpened(dialog: HTMLElement): void {
  const at = modals.indexOf(dialog);
  if (at >= 0) modals.splice(at, 1);
  modals.push(dialog);
  changed();
}

export function modalClosed(dialog: HTMLElement): void {
  const at = modals.indexOf(dialog);
  if (at < 0) return;
  modals.splice(at, 1);
  changed();
}

export function innermostModal(): HTMLElement | null {
  return modals[modals.length - 1] ?? null;
}
