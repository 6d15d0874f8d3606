// What an open dialog holds, so that a save key pressed behind it never stores a record while
// the dialog's typing is left out.
import { createContext, useContext, useEffect, useRef } from 'react';

export type DialogEdits =
  // Nothing typed here can be lost (a viewer, a yes-or-no question).
  | 'none'
  // Ctrl+S may do what the dialog's own confirm button does, then save.
  | { apply: () => void }
  // Only the dialog's own button may store it; the hint tells the user which.
  | { hint: string };

export const defaultDialogHint = '請先在對話框中按「儲存」或關閉對話框';

export type DialogEditsRegistry = {
  register: (edits: { current: DialogEdits }) => () => void;
  open: () => DialogEdits[];
};

export function createDialogEditsRegistry(): DialogEditsRegistry {
  const entries = new Set<{ current: DialogEdits }>();
  return {
    register: (edits) => {
      entries.add(edits);
      return () => {
        entries.delete(edits);
      };
    },
    open: () => [...entries].map((entry) => entry.current),
  };
}

export const DialogEditsContext = createContext<DialogEditsRegistry | null>(null);

// Registers the dialog with the screen around it (if that screen listens) while it is open.
export function useDialogEdits(edits: DialogEdits | undefined) {
  const registry = useContext(DialogEditsContext);
  const latest = useRef<DialogEdits>(edits ?? { hint: defaultDialogHint });
  latest.current = edits ?? { hint: defaultDialogHint };
  useEffect(() => registry?.register(latest), [registry]);
}

export type SaveKeyPlan =
  | { kind: 'save' }
  | { kind: 'refuse'; hint: string }
  | { kind: 'apply-then-save'; apply: () => void };

// One refusing dialog refuses the key; otherwise every applicable dialog is applied first.
export function planSaveKey(open: readonly DialogEdits[]): SaveKeyPlan {
  const applies: (() => void)[] = [];
  for (const edits of open) {
    if (edits === 'none') continue;
    if ('hint' in edits) return { kind: 'refuse', hint: edits.hint };
    applies.push(edits.apply);
  }
  if (applies.length === 0) return { kind: 'save' };
  return {
    kind: 'apply-then-save',
    apply: () => {
      for (const apply of applies) apply();
    },
  };
}
