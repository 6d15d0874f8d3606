import { useState } from 'react';
import type { CaseRecord } from '../../core/records';
import { type ConflictCopy, describeConflictCopy } from '../../core/sync-conflicts';
import { useStore } from '../../state/AppProvider';
import { Button, Selectable } from '../../ui';
import { ConflictCompareDialog } from './ConflictCompareDialog';

export type ConflictCopyBarProps = {
  folder: string;
  conflicts: readonly ConflictCopy[];
  // The stored case the copies are compared with.
  stored: CaseRecord;
  // The other version and the fields the user took from it, for the editor to lay over its
  // working copy.
  onApply: (theirs: CaseRecord, fields: (keyof CaseRecord)[]) => void;
};

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

// A sync engine kept the other computer's version of this case beside it, under another name.
// Nothing is merged or removed until the user says so.
export function ConflictCopyBar({ folder, conflicts, stored, onApply }: ConflictCopyBarProps) {
  const { repo, refresh, notify } = useStore();
  const [busy, setBusy] = useState(false);
  const [comparing, setComparing] = useState<{ copy: ConflictCopy; theirs: CaseRecord } | null>(
    null,
  );

  async function compare(copy: ConflictCopy) {
    if (!repo) return;
    setBusy(true);
    try {
      const record = await repo.readCaseConflictCopy(folder, copy.fileName);
      if (record) setComparing({ copy, theirs: record });
      else {
        notify(`衝突副本「${copy.fileName}」已經不在了`, 'error');
        await refresh();
      }
    } catch (error) {
      notify(messageOf(error, '無法讀取衝突副本'), 'error');
    } finally {
      setBusy(false);
    }
  }

  async function remove(copy: ConflictCopy) {
    if (!repo) return;
    const question = `確定刪除衝突副本「${copy.fileName}」？另一台電腦的這個版本會跟著消失，無法復原。`;
    if (!window.confirm(question)) return;
    setBusy(true);
    try {
      await repo.removeCaseConflictCopy(folder, copy.fileName);
      notify('衝突副本已刪除');
      await refresh();
    } catch (error) {
      notify(messageOf(error, '無法刪除衝突副本'), 'error');
    } finally {
      setBusy(false);
    }
  }

  const bars = conflicts.map((copy) => {
    const told = describeConflictCopy(copy);
    return (
      <section key={copy.fileName} className="ui-kept-bar" aria-label={`衝突副本 ${copy.fileName}`}>
        <div>
          <p>
            這個案件同步時有兩個版本衝突，其中一個被另存成衝突副本
            {told ? `（${told}）` : ''}，沒有併進來。
          </p>
          <p className="ui-kept-bar__clashes">
            <Selectable breakAnywhere>{copy.fileName}</Selectable>
          </p>
        </div>
        <div className="ui-kept-bar__actions">
          <Button variant="primary" disabled={busy} onClick={() => void compare(copy)}>
            比較並套用
          </Button>
          <Button variant="danger" disabled={busy} onClick={() => void remove(copy)}>
            刪除衝突副本
          </Button>
        </div>
      </section>
    );
  });
  return (
    <>
      {bars}
      {comparing && (
        <ConflictCompareDialog
          copy={comparing.copy}
          theirs={comparing.theirs}
          stored={stored}
          onClose={() => setComparing(null)}
          onApply={(fields) => {
            onApply(comparing.theirs, fields);
            setComparing(null);
          }}
        />
      )}
    </>
  );
}
