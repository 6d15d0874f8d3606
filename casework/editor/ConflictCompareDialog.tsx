import { useState } from 'react';
import type { CaseRecord } from '../../core/records';
import { type ConflictCopy, describeConflictCopy } from '../../core/sync-conflicts';
import { templateFor } from '../../core/templates';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton } from '../../ui';
import { copyDifferences } from './case-draft';
import { caseFieldLabel } from './case-fields';
import { shownValue } from './conflict-values';

export type ConflictCompareDialogProps = {
  copy: ConflictCopy;
  // What the copy holds, and the stored case it is compared with.
  theirs: CaseRecord;
  stored: CaseRecord;
  onApply: (fields: (keyof CaseRecord)[]) => void;
  onClose: () => void;
};

// Which side changed a field cannot be told without their common ancestor, so nothing is ticked
// until the user has looked.
export function ConflictCompareDialog({
  copy,
  theirs,
  stored,
  onApply,
  onClose,
}: ConflictCompareDialogProps) {
  const { settings, customers } = useStore();
  const template = templateFor(settings?.industry);
  const fields = copyDifferences(stored, theirs);
  const [chosen, setChosen] = useState<ReadonlySet<keyof CaseRecord>>(new Set());
  const told = describeConflictCopy(copy);
  const show = (field: keyof CaseRecord, value: unknown) =>
    shownValue(field, value, settings, customers);

  const toggle = (field: keyof CaseRecord, on: boolean) =>
    setChosen((before) => {
      const after = new Set(before);
      if (on) after.add(field);
      else after.delete(field);
      return after;
    });

  return (
    <Dialog
      wide
      title="比較衝突副本"
      onClose={onClose}
      edits={{ hint: '請先在對話框中按「套用勾選的欄位」或關閉對話框' }}
      footer={
        <>
          <DialogCancelButton />
          <Button
            variant="primary"
            disabled={chosen.size === 0}
            onClick={() => onApply(fields.filter((field) => chosen.has(field)))}
          >
            套用勾選的欄位
          </Button>
        </>
      }
    >
      {fields.length === 0 ? (
        <p>衝突副本和目前存的版本相同，可以刪除。</p>
      ) : (
        <>
          <p className="conflict-compare__intro">
            衝突副本{told ? `（${told}）` : ''}有 {fields.length}{' '}
            個欄位和目前存的不同。勾選要用副本的欄位，套用後確認再儲存；清單類的欄位會保留兩邊的項目。
          </p>
          <div className="ui-table-wrap">
            <table className="ui-table conflict-compare__table">
              <thead>
                <tr>
                  <th>欄位</th>
                  <th>目前存的</th>
                  <th>衝突副本</th>
                  <th>用副本的</th>
                </tr>
              </thead>
              <tbody>
                {fields.map((field) => {
                  const label = caseFieldLabel(field, template);
                  return (
                    <tr key={field}>
                      <th scope="row">{label}</th>
                      <td>{show(field, stored[field])}</td>
                      <td>{show(field, theirs[field])}</td>
                      <td>
                        <input
                          type="checkbox"
                          aria-label={`用副本的${label}`}
                          checked={chosen.has(field)}
                          onChange={(event) => toggle(field, event.target.checked)}
                        />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}
    </Dialog>
  );
}
