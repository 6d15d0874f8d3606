import { useState } from 'react';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton, Selectable } from '../../ui';

export function DeleteCaseDialog({
  caseId,
  folder,
  onClose,
  onDeleted,
}: {
  caseId: string;
  folder: string;
  onClose: () => void;
  onDeleted: () => void;
}) {
  const { deleteCase } = useStore();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    try {
      await deleteCase(caseId);
      onDeleted();
    } catch {
      // Reported by the state; the dialog stays for another try.
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="刪除案件"
      edits="none"
      onClose={() => {
        if (!busy) onClose();
      }}
      footer={
        <>
          <DialogCancelButton disabled={busy} />
          <Button variant="danger" onClick={() => void confirm()} disabled={busy}>
            確定刪除
          </Button>
        </>
      }
    >
      <p className="case-delete__text">
        會刪除整個案件資料夾{' '}
        <Selectable as="code" breakAnywhere className="case-delete__folder">
          {folder}
        </Selectable>
        ，包含照片與附件。此動作無法復原。
      </p>
    </Dialog>
  );
}
