import { useEffect, useRef, useState } from 'react';
import { newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import { templateFor } from '../../core/templates';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton, Field, Select, TextInput } from '../../ui';
import { customerNamed } from '../customer-name';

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
  // The stored customer the user chose not to use for the typed name and phone.
  const [declinedId, setDeclinedId] = useState<string | null>(null);

  // The customer this dialog already stored: when the case itself then fails, pressing again
  // must not leave a second copy of the same person in the customer book.
  const storedCustomer = useRef<Customer | null>(null);
  // Known before it is stored, so that the book never offers it back while the case is made.
  const [ownId, setOwnId] = useState<string | null>(null);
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
  const known = isNew ? customerNamed(customers, name, phone, ownId) : undefined;
  const isUsingKnown = known !== undefined && known.id !== declinedId;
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
    if (isUsingKnown) return known;
    // A new customer is found where the first job is: the dialog asks for no other address.
    const wanted = { name: name.trim(), phone: phone.trim(), address: address.trim() };
    const earlier = storedCustomer.current;
    if (
      earlier &&
      earlier.name === wanted.name &&
      earlier.phone === wanted.phone &&
      earlier.address === wanted.address
    ) {
      return earlier;
    }
    // Typed again after a failure: the same customer, corrected.
    const draft = earlier ? { ...earlier, ...wanted } : newCustomer(wanted);
    setOwnId(draft.id);
    const stored = await upsertCustomer(draft);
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
            {known && (
              <div className="new-case__known ui-form-grid__full">
                <p role="status">
                  {`已有客戶 ${optionText(known)}，${isUsingKnown ? '將使用這位客戶' : '仍會建立一位新客戶'}`}
                </p>
                <label className="ui-check">
                  <input
                    type="checkbox"
                    checked={!isUsingKnown}
                    onChange={(event) => setDeclinedId(event.target.checked ? known.id : null)}
                  />
                  仍建立新客戶
                </label>
              </div>
            )}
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
