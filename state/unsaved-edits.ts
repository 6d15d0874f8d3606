// Which screens and dialogs hold edits not yet saved, so that closing the window or reloading the
// page can ask first, and stays quiet when nothing would be lost.
import { useEffect } from 'react';

const holders = new Set<symbol>();
const listeners = new Set<(unsaved: boolean) => void>();

export const hasUnsavedEdits = (): boolean => holders.size > 0;

// Calls `listener` with the new answer whenever it changes; returns the unsubscribe.
export function onUnsavedEditsChange(listener: (unsaved: boolean) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function update(holder: symbol, unsaved: boolean) {
  const before = hasUnsavedEdits();
  if (unsaved) holders.add(holder);
  else holders.delete(holder);
  const after = hasUnsavedEdits();
  if (after !== before) for (const listener of [...listeners]) listener(after);
}

// Counts the calling component as holding unsaved edits while `unsaved` is true and it is shown.
export function useUnsavedEdits(unsaved: boolean): void {
  useEffect(() => {
    if (!unsaved) return;
    const holder = Symbol('unsaved edits');
    update(holder, true);
    return () => update(holder, false);
  }, [unsaved]);
}
