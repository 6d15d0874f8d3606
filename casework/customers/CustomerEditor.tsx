import { type ReactNode, useMemo, useState } from 'react';
import type { Customer } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import {
  Button,
  Dialog,
  DialogCancelButton,
  Field,
  RebasedNote,
  TextArea,
  TextInput,
} from '../../ui';
import { useDialogForm } from '../../ui/use-dialog-form';
import { customerToSave, editableCopy, hasName } from './customer-search';
import { MergeCustomerDialog } from './MergeCustomerDialog';

type TextField = 'name' | 'phone' | 'lineName' | 'email' | 'address' | 'source' | 'note';

const fieldLabels: Record<string, string> = {
  name: '姓名',
  phone: '電話',
  lineName: 'LINE',
  email: 'Email',
  address: '地址',
  source: '來源',
  note: '備註',
};

export type CustomerEditorProps = {
  customer: Customer;
  onClose: () => void;
};

// Merging and deleting, for a customer that is in the book. Deleting is offered only to a
// customer without cases; one with cases says why not and may be merged instead.
function ManageCustomer({ stored, onDone }: { stored: Customer; onDone: () => void }) {
  const { customers, cases, deleteCustomer } = useStore();
  const [merging, setMerging] = useState(false);
  const [busy, setBusy] = useState(false);
  const count = cases.filter((entry) => entry.record.customerId === stored.id).length;
  const others = customers.length > 1;
  const remove = async () => {
    if (!window.confirm(`確定刪除客戶 ${stored.name}？`)) return;
    setBusy(true);
    try {
      await deleteCustomer(stored.id);
      onDone();
    } catch {
      // Reported by the state; a case that turned up meanwhile now shows in the list.
      setBusy(false);
    }
  };
  let deletion: ReactNode;
  if (count === 0) {
    deletion = (
      <Button variant="danger" disabled={busy} onClick={() => void remove()}>
        刪除客戶
      </Button>
    );
  } else {
    deletion = (
      <p className="customers__manage-note">
        有 {count} 件案件，不能刪除；可先在案件中更換客戶，或合併到其他客戶。
      </p>
    );
  }
  return (
    <div className="customers__manage">
      {others && (
        <Button disabled={busy} onClick={() => setMerging(true)}>
          合併到其他客戶…
        </Button>
      )}
      {deletion}
      {merging && (
        <MergeCustomerDialog
          customer={stored}
          onClose={() => setMerging(false)}
          onMerged={onDone}
        />
      )}
    </div>
  );
}

// Works on a copy: closing without saving leaves the book as it was.
export function CustomerEditor({ customer, onClose }: CustomerEditorProps) {
  const { upsertCustomer, customers } = useStore();
  const [initial] = useState(() => editableCopy(customer));
  const stored = customers.find((candidate) => candidate.id === customer.id);
  const latest = useMemo(() => (stored ? editableCopy(stored) : null), [stored]);
  const { bind, canSave, changed, save, firstFieldRef, formId, clashes, gone } = useDialogForm<
    typeof initial,
    TextField
  >({
    initial: () => initial,
    latest,
    isComplete: hasName,
    store: (draft) => upsertCustomer(customerToSave(draft)),
    onClose,
  });

  return (
    <Dialog
      title={hasName(initial) ? '編輯客戶' : '新增客戶'}
      onClose={onClose}
      changed={changed}
      footer={
        <>
          <DialogCancelButton />
          <Button variant="primary" type="submit" form={formId} disabled={!canSave}>
            儲存
          </Button>
        </>
      }
    >
      {gone && <RebasedNote clashes={[]} gone />}
      {clashes && !gone && (
        <RebasedNote clashes={clashes.map((field) => fieldLabels[field] ?? field)} />
      )}
      <form
        id={formId}
        className="ui-form-grid"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <Field label="姓名">
          <TextInput ref={firstFieldRef} {...bind('name')} />
        </Field>
        <Field label="電話">
          <TextInput type="tel" {...bind('phone')} />
        </Field>
        <Field label="LINE">
          <TextInput {...bind('lineName')} />
        </Field>
        {/* Not type="email": that one trims what was typed, and the address is kept as typed. */}
        <Field label="Email">
          <TextInput inputMode="email" {...bind('email')} />
        </Field>
        <Field label="地址" className="ui-form-grid__full">
          <TextInput {...bind('address')} />
        </Field>
        <Field label="來源" className="ui-form-grid__full">
          <TextInput placeholder="LINE 詢問、設計師介紹、舊客介紹…" {...bind('source')} />
        </Field>
        <Field label="備註" className="ui-form-grid__full">
          <TextArea rows={3} {...bind('note')} />
        </Field>
      </form>
      {stored && <ManageCustomer stored={stored} onDone={onClose} />}
    </Dialog>
  );
}
