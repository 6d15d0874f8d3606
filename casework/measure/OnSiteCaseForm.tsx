import { useEffect, useRef, useState } from 'react';
import { newCustomer } from '../../core/builders';
import { useStore } from '../../state/AppProvider';
import { useUnsavedEdits } from '../../state/unsaved-edits';
import { Button, Field, TextInput } from '../../ui';
import { customerNamed } from '../customer-name';

// Opens a case for the house being measured when none was made beforehand.
export function OnSiteCaseForm({
  isBusy,
  onBusy,
  onCreated,
}: {
  isBusy: boolean;
  onBusy: (busy: boolean) => boolean;
  onCreated: (caseId: string) => void;
}) {
  const { customers, settings, upsertCustomer, createCase } = useStore();
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [address, setAddress] = useState('');
  const [isCreating, setCreating] = useState(false);
  useUnsavedEdits([name, phone, address].some((typed) => typed.trim() !== ''));
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    nameRef.current?.focus();
  }, []);

  async function create() {
    const wanted = { name: name.trim(), phone: phone.trim(), address: address.trim() };
    if (wanted.name === '' || !onBusy(true)) return;
    setCreating(true);
    try {
      // Only the same name with the same phone is surely the same person. Nobody on site is
      // asked, so a name typed without a phone is the stored one without a phone, as before.
      const known =
        wanted.phone === ''
          ? customers.find(
              (customer) =>
                typeof customer.name === 'string' &&
                customer.name.trim() === wanted.name &&
                (typeof customer.phone !== 'string' || customer.phone.trim() === ''),
            )
          : customerNamed(customers, wanted.name, wanted.phone);
      const customer = known ?? (await upsertCustomer(newCustomer(wanted)));
      const created = await createCase({
        customerId: customer.id,
        title: `${customer.name} 窗簾`,
        address: wanted.address,
        assignedTo: settings?.assignees?.[0] ?? '',
      });
      onCreated(created.record.id);
    } catch {
      // Already shown by the application state; what was typed stays.
    } finally {
      setCreating(false);
      onBusy(false);
    }
  }

  return (
    <div className="measure__new-case ui-form-grid">
      <Field label="客戶姓名">
        <TextInput
          ref={nameRef}
          aria-label="新案件客戶姓名"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </Field>
      <Field label="電話">
        <TextInput
          type="tel"
          inputMode="tel"
          aria-label="新案件電話"
          value={phone}
          onChange={(event) => setPhone(event.target.value)}
        />
      </Field>
      <Field label="施工地址" className="ui-form-grid__full">
        <TextInput
          aria-label="新案件地址"
          value={address}
          onChange={(event) => setAddress(event.target.value)}
        />
      </Field>
      <div className="ui-form-grid__full">
        <Button
          variant="primary"
          disabled={name.trim() === '' || isBusy}
          onClick={() => void create()}
        >
          {isCreating ? '建立中…' : '建立案件並開始丈量'}
        </Button>
      </div>
    </div>
  );
}
