import { useEffect, useRef, useState } from 'react';
import { newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import { templateFor } from '../../core/templates';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton, Field, Select, TextInput } from '../../ui';

const newChoice = 'new';

const optionText = (customer: Customer) =>
  customer.phone ? `${customer.name}（${customer.phone}）` : customer.name;

export function NewCaseDialog({
  onClose,
  onCreated,
}: {
  onClose: () => void;
  onCreated: (caseId: string) => void;
}) {
  const { customers, settings, upsertCustomer, createCase } = useStore();
  const template = templateFor(settings?.industry);
  const titleSuffix = template.id === 'curtain' ? '窗簾' : '工程';
  const assignees = Array.isArray(settings?.assignees) ? settings.assignees : [];

  const [choice, setChoice] = useState(newChoice);
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [title, setTitle] = useState('');
  const [address, setAddress] = useState('');
  const [firstAssignee] = useState(() => assignees[0] ?? '');
  const [assignee, setAssignee] = useState(firstAssignee);
  const [isBusy, setBusy] = useState(false);

  // The customer this dialog already stored: when the case itself then fails, pressing again
  // must not leave a second copy of the same person in the customer book.
  const storedCustomer = useRef<Customer | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const isMounted = useRef(false);
  useEffect(() => {
    isMounted.current = true;
    return () => {
      isMounted.current = false;
    };
  }, []);

  const isNew = choice === newChoice;
  const chosen = isNew ? undefined : customers.find((customer) => customer.id === choice);
  const canCreate = isNew ? name.trim() !== '' : chosen !== undefined;
  const changed =
    choice !== newChoice ||
    name !== '' ||
    phone !== '' ||
    title !== '' ||
    address !== '' ||
    assignee !== firstAssignee;

  useEffect(() => {
    if (isNew) nameRef.current?.focus();
  }, [isNew]);

  async function customerForCase(): Promise<Customer | undefined> {
    if (!isNew) return chosen;
    const wanted = { name: name.trim(), phone: phone.trim() };
    const earlier = storedCustomer.current;
    if (earlier && earlier.name === wanted.name && earlier.phone === wanted.phone) return earlier;
    // Typed again after a failure: the same customer, corrected.
    const stored = await upsertCustomer(earlier ? { ...earlier, ...wanted } : newCustomer(wanted));
    storedCustomer.current = stored;
    return stored;
  }

  async function create() {
    if (!canCreate || isBusy) return;
    setBusy(true);
    try {
      const customer = await customerForCase();
      if (!customer) return;
      const created = await createCase({
        customerId: customer.id,
        title: title.trim() || `${customer.name} ${titleSuffix}`,
        address: address.trim(),
        assignedTo: assignee,
      });
      // Also when the dialog was closed meanwhile: closing does not call the creation off.
      onCreated(created.record.id);
    } catch {
      // The application state has already shown what went wrong; everything typed stays.
    } finally {
      if (isMounted.current) setBusy(false);
    }
  }

  return (
    <Dialog
      title="新增案件"
      onClose={onClose}
      changed={changed}
      footer={
        <>
          <DialogCancelButton />
          <Button variant="primary" disabled={isBusy || !canCreate} onClick={() => void create()}>
            建立案件
          </Button>
        </>
      }
    >
      <div className="ui-form-grid">
        <Field label="客戶" className="ui-form-grid__full">
          <Select value={choice} onChange={(event) => setChoice(event.target.value)}>
            <option value={newChoice}>＋ 新客戶</option>
            {customers.map((customer) => (
              <option key={customer.id} value={customer.id}>
                {optionText(customer)}
              </option>
            ))}
          </Select>
        </Field>
        {isNew && (
          <>
            <Field label="客戶姓名">
              <TextInput
                ref={nameRef}
                value={name}
                onChange={(event) => setName(event.target.value)}
              />
            </Field>
            <Field label="電話">
              <TextInput
                type="tel"
                value={phone}
                onChange={(event) => setPhone(event.target.value)}
              />
            </Field>
          </>
        )}
        <Field
          label="案名"
          hint={`留空會用「客戶姓名 ${titleSuffix}」`}
          className="ui-form-grid__full"
        >
          <TextInput
            placeholder={template.examples.caseTitle}
            value={title}
            onChange={(event) => setTitle(event.target.value)}
          />
        </Field>
        <Field label="施工地址" className="ui-form-grid__full">
          <TextInput value={address} onChange={(event) => setAddress(event.target.value)} />
        </Field>
        <Field label="負責人" className="ui-form-grid__full">
          {assignees.length > 0 ? (
            <Select value={assignee} onChange={(event) => setAssignee(event.target.value)}>
              <option value="">未指定</option>
              {assignees.map((person, i) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: a hand-edited list may name someone twice
                <option key={i} value={person}>
                  {person}
                </option>
              ))}
            </Select>
          ) : (
            <TextInput
              placeholder="可在設定頁建立負責人清單"
              value={assignee}
              onChange={(event) => setAssignee(event.target.value)}
            />
          )}
        </Field>
      </div>
    </Dialog>
  );
}
