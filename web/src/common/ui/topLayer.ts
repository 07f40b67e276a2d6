// Overlays that must stay above modal dialogs (the toast region) listen here; a dialog that
// opens asks them to move to the top of the top layer again.
const listeners = new Set<() => void>();

export function onTopLayerChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function topLayerChanged(): void {
  for (const listener of [...listeners]) listener();
}
