import { useMemo, useState } from 'react';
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
    </Dialog>
  );
}
