// The working copy behind a small editing dialog: text fields bound to it, the first field
// focused, and one save at a time that closes the dialog once stored.
import { type ChangeEvent, useEffect, useId, useRef, useState } from 'react';
import { mergeKeptEdits, sameValue } from '../core/kept-edits';
import { isStorageError } from '../core/storage/folder-storage';

type Stamped = { updatedAt: string };

export function useDialogForm<T extends Stamped, F extends keyof T>({
  initial,
  latest,
  isComplete,
  store,
  onClose,
}: {
  initial: () => T;
  // The stored version as it is now, in the working copy's form; a save refused because another
  // computer saved first lays this copy's edits over it once it arrives.
  latest?: T | null;
  isComplete: (draft: T) => boolean;
  // Rejects after the failure is already on screen as a notice.
  store: (draft: T) => Promise<unknown>;
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(initial);
  // What the edits started from: the version they are laid over after a refusal.
  const [base, setBase] = useState(() => draft);
  const [saving, setSaving] = useState(false);
  const [refused, setRefused] = useState(false);
  // Fields changed here and on the other computer, named after the edits were laid over.
  const [clashes, setClashes] = useState<(keyof T & string)[] | null>(null);
  // The stored record was deleted on another computer while this copy was open.
  const [wasStored] = useState(() => latest != null);
  const [gone, setGone] = useState(false);
  const firstFieldRef = useRef<HTMLInputElement>(null);
  const formId = useId();

  // After the dialog's own focus handling, which runs first and remembers where to return.
  useEffect(() => {
    firstFieldRef.current?.focus();
  }, []);

  useEffect(() => {
    if (refused && wasStored && latest === null) {
      setGone(true);
      setRefused(false);
      return;
    }
    if (!refused || !latest || latest.updatedAt <= base.updatedAt) return;
    const { merged, changedByBoth } = mergeKeptEdits(base, draft, latest, ['updatedAt']);
    setDraft(merged);
    setBase(latest);
    setClashes(changedByBoth);
    setRefused(false);
  }, [refused, wasStored, latest, base, draft]);

  const bind = (field: F) => ({
    value: draft[field] as string,
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const { value } = event.target;
      setDraft((current) => ({ ...current, [field]: value }));
    },
  });

  const canSave = isComplete(draft) && !saving;
  // The copy differs from what its edits started from: closing would lose something.
  const changed = !sameValue(draft, base);

  async function save() {
    if (!canSave) return;
    setSaving(true);
    try {
      await store(draft);
      onClose();
    } catch (error) {
      // The input stays for another try; after a conflict, over the newer version.
      if (isStorageError(error, 'conflict') && latest !== undefined) setRefused(true);
      setSaving(false);
    }
  }

  return {
    draft,
    setDraft,
    bind,
    canSave,
    changed,
    saving,
    save,
    firstFieldRef,
    formId,
    clashes,
    gone,
  };
}
