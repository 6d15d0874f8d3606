// "合併到其他客戶…": every case of a duplicate customer moved to the customer kept, then the
// duplicate removed from the book. Until every case has moved, the duplicate stays.
import { useMemo, useState } from 'react';
import type { Customer } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton } from '../../ui';
import { CustomerChoice } from './CustomerChoice';
import { casesByCustomer } from './customer-search';

export function MergeCustomerDialog({
  customer,
  onClose,
  onMerged,
}: {
  customer: Customer;
  onClose: () => void;
  onMerged: () => void;
}) {
  const { customers, cases, mergeCustomer } = useStore();
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const casesOf = useMemo(() => casesByCustomer(cases), [cases]);
  const count = casesOf.get(customer.id)?.length ?? 0;
  const kept = customers.find((candidate) => candidate.id === chosen);
  const merge = async () => {
    if (!chosen || busy) return;
    setBusy(true);
    try {
      await mergeCustomer(customer.id, chosen);
      onMerged();
    } catch {
      // Reported by the state; what moved is shown moved, and the dialog stays for another try.
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="合併客戶"
      onClose={() => {
        if (!busy) onClose();
      }}
      changed={chosen !== null && !busy}
      edits="none"
      footer={
        <>
          <DialogCancelButton disabled={busy} />
          <Button variant="danger" disabled={!kept || busy} onClick={() => void merge()}>
            {kept ? `合併到 ${kept.name}` : '合併'}
          </Button>
        </>
      }
    >
      <p className="customers__merge-text">
        {count > 0
          ? `${customer.name} 的 ${count} 件案件會移到要保留的客戶，然後從客戶資料刪除 ${customer.name}。`
          : `${customer.name} 沒有案件，合併後會從客戶資料刪除。`}
        {customer.name} 的電話、地址與備註不會併入，需要的話請先抄到要保留的客戶。
      </p>
      <CustomerChoice
        customers={customers}
        chosenId={chosen}
        onChoose={setChosen}
        unavailable={{ id: customer.id, note: '要合併掉的客戶' }}
        detail={(candidate) => {
          const own = casesOf.get(candidate.id)?.length ?? 0;
          return own > 0 ? `${own} 件案件` : '';
        }}
      />
    </Dialog>
  );
}
