import { useState } from 'react';
import { caseFolderName } from '../../core/repository';
import { useStore } from '../../state/AppProvider';
import { Button, Field, Select, shortDate, TextInput } from '../../ui';
import { findCustomer, unknownCustomer } from '../customer-name';
import { ChangeCustomerDialog } from './ChangeCustomerDialog';
import type { CaseTabProps } from './tab-props';

// An empty number field means "not known", which is not the same as 0.
const numberOrNull = (text: string): number | null => (text === '' ? null : Number(text));

export function AssigneeInput({
  value,
  assignees,
  onChange,
  label = '負責人',
}: {
  value: string;
  assignees: string[];
  onChange: (value: string) => void;
  label?: string;
}) {
  if (assignees.length === 0) {
    return (
      <Field label={label}>
        <TextInput value={value} onChange={(event) => onChange(event.target.value)} />
      </Field>
    );
  }
  // A name taken off the list stays on the case until someone picks another.
  const options = value === '' || assignees.includes(value) ? assignees : [...assignees, value];
  return (
    <Field label={label}>
      <Select value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">未指定</option>
        {options.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </Select>
    </Field>
  );
}

function AmountInput({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number | null;
  onChange: (value: number | null) => void;
}) {
  return (
    <Field label={label}>
      <TextInput
        type="number"
        inputMode="decimal"
        value={value ?? ''}
        onChange={(event) => onChange(numberOrNull(event.target.value))}
      />
    </Field>
  );
}

// What saving will do with a case whose customer was changed in the working copy: from whom to
// whom, and the folder's new name when it follows (the repository's rule: a folder named after
// the customer it leaves takes the new customer's name).
function MoveNote({ entry, draft, patch }: Pick<CaseTabProps, 'entry' | 'draft' | 'patch'>) {
  const { customers } = useStore();
  const storedId = entry.record.customerId;
  if (draft.customerId === storedId) return null;
  const from = findCustomer(customers, storedId);
  const to = findCustomer(customers, draft.customerId);
  const follows = from && to && entry.folder === caseFolderName(draft.id, from.name);
  const folder = follows ? caseFolderName(draft.id, to.name) : entry.folder;
  return (
    <div className="case-basic__move" role="status">
      <span>
        儲存變更後，案件會從 {from?.name || unknownCustomer} 移到 {to?.name || unknownCustomer}
        {folder !== entry.folder ? `，資料夾改名為 ${folder}` : ''}。
      </span>
      <Button variant="ghost" onClick={() => patch({ customerId: storedId })}>
        改回原客戶
      </Button>
    </div>
  );
}

export function BasicTab({
  draft,
  patch,
  entry,
  template,
  customerName,
  customerPhone,
}: CaseTabProps) {
  const { settings } = useStore();
  const [choosing, setChoosing] = useState(false);
  return (
    <div className="case-basic">
      <div className="case-basic__summary">
        <div className="case-basic__customer">
          <span>客戶：{customerName || unknownCustomer}</span>
          <Button variant="secondary" onClick={() => setChoosing(true)}>
            更換客戶…
          </Button>
        </div>
        <div className="case-basic__meta">
          {customerPhone || '未填電話'}｜建立於 {shortDate(draft.createdAt)}｜更新於{' '}
          {shortDate(draft.updatedAt)}
        </div>
      </div>
      <MoveNote entry={entry} draft={draft} patch={patch} />
      {choosing && (
        <ChangeCustomerDialog
          currentId={draft.customerId}
          onChoose={(customerId) => {
            patch({ customerId });
            setChoosing(false);
          }}
          onClose={() => setChoosing(false)}
        />
      )}
      <div className="ui-form-grid">
        <Field label="案名">
          <TextInput
            value={draft.title}
            onChange={(event) => patch({ title: event.target.value })}
          />
        </Field>
        <AssigneeInput
          value={draft.assignedTo}
          assignees={settings?.assignees ?? []}
          onChange={(assignedTo) => patch({ assignedTo })}
        />
        <Field label="施工地址" className="ui-form-grid__full">
          <TextInput
            value={draft.address}
            onChange={(event) => patch({ address: event.target.value })}
          />
        </Field>
        <AmountInput
          label="預算（元）"
          value={draft.budget}
          onChange={(budget) => patch({ budget })}
        />
        <AmountInput
          label="報價金額（元）"
          value={draft.quotedAmount}
          onChange={(quotedAmount) => patch({ quotedAmount })}
        />
        <Field label="下一步" hint="會顯示在清單與看板上" className="ui-form-grid__full">
          <TextInput
            value={draft.nextAction}
            placeholder={template.examples.nextAction}
            onChange={(event) => patch({ nextAction: event.target.value })}
          />
        </Field>
      </div>
    </div>
  );
}
