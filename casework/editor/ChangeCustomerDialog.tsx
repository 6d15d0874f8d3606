// "更換客戶…": the case's customer chosen anew in the working copy; stored with the next save.
import { useMemo, useState } from 'react';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton } from '../../ui';
import { CustomerChoice } from '../customers/CustomerChoice';
import { casesByCustomer } from '../customers/customer-search';
import '../customers/customers.css';

export function ChangeCustomerDialog({
  currentId,
  onChoose,
  onClose,
}: {
  currentId: string;
  // Lays the chosen customer over the working copy; the dialog is closed by its caller.
  onChoose: (customerId: string) => void;
  onClose: () => void;
}) {
  const { customers, cases } = useStore();
  const [chosen, setChosen] = useState<string | null>(null);
  const casesOf = useMemo(() => casesByCustomer(cases), [cases]);
  const choose = () => {
    if (chosen) onChoose(chosen);
  };
  return (
    <Dialog
      title="更換客戶"
      onClose={onClose}
      changed={chosen !== null}
      // Ctrl+S behind the dialog takes the chosen customer, then saves the case.
      edits={chosen ? { apply: choose } : 'none'}
      footer={
        <>
          <DialogCancelButton />
          <Button variant="primary" disabled={!chosen} onClick={choose}>
            改為這位客戶
          </Button>
        </>
      }
    >
      <p className="customers__merge-text">
        選擇這個案件的新客戶。按「儲存變更」後案件才會移過去；案件資料夾以原客戶命名時，會一起改成新客戶的名字，照片與附件都會保留。
      </p>
      <CustomerChoice
        customers={customers}
        chosenId={chosen}
        onChoose={setChosen}
        unavailable={{ id: currentId, note: '目前的客戶' }}
        detail={(customer) => {
          const count = casesOf.get(customer.id)?.length ?? 0;
          return count > 0 ? `${count} 件案件` : '';
        }}
      />
    </Dialog>
  );
}
