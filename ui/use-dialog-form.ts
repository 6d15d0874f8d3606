// The working copy behind a small editing dialog: text fields bound to it, the first field
// focused, and one save at a time that closes the dialog once stored.
import { type ChangeEvent, useEffect, useId, useRef, useState } from 'react';

export function useDialogForm<T extends object, F extends keyof T>({
  initial,
  isComplete,
  store,
  onClose,
}: {
  initial: () => T;
  isComplete: (draft: T) => boolean;
  // Rejects after the failure is already on screen as a notice.
  store: (draft: T) => Promise<unknown>;
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(initial);
  const [saving, setSaving] = useState(false);
  const firstFieldRef = useRef<HTMLInputElement>(null);
  const formId = useId();

  // After the dialog's own focus handling, which runs first and remembers where to return.
  useEffect(() => {
    firstFieldRef.current?.focus();
  }, []);

  const bind = (field: F) => ({
    value: draft[field] as string,
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const { value } = event.target;
      setDraft((current) => ({ ...current, [field]: value }));
    },
  });

  const canSave = isComplete(draft) && !saving;

  async function save() {
    if (!canSave) return;
    setSaving(true);
    try {
      await store(draft);
      onClose();
    } catch {
      // The input stays for another try.
      setSaving(false);
    }
  }

  return { draft, setDraft, bind, canSave, saving, save, firstFieldRef, formId };
}
