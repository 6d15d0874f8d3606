// Choosing one customer out of the book: a search over name and phone and the list it leaves.
// Used where a case moves to another customer and where one customer is merged into another.
import { useMemo, useState } from 'react';
import type { Customer } from '../../core/records';
import { TextInput } from '../../ui';
import { filterByNameOrPhone } from './customer-search';

export type CustomerChoiceProps = {
  customers: readonly Customer[];
  chosenId: string | null;
  onChoose: (id: string) => void;
  // Shown but not to be chosen (the case's own customer, the one being merged), with the reason.
  unavailable?: { id: string; note: string };
  // A line under each customer, such as how many cases it has.
  detail?: (customer: Customer) => string;
};

export function CustomerChoice({
  customers,
  chosenId,
  onChoose,
  unavailable,
  detail,
}: CustomerChoiceProps) {
  const [searchText, setSearchText] = useState('');
  const shown = useMemo(() => filterByNameOrPhone(customers, searchText), [customers, searchText]);
  return (
    <div className="customer-choice">
      <TextInput
        type="search"
        aria-label="搜尋客戶"
        placeholder="搜尋姓名或電話…"
        value={searchText}
        autoFocus
        onChange={(event) => setSearchText(event.target.value)}
      />
      {shown.length === 0 ? (
        <p className="customer-choice__empty">沒有符合的客戶。</p>
      ) : (
        <div className="customer-choice__list" role="listbox" aria-label="客戶">
          {shown.map((customer) => {
            const isUnavailable = customer.id === unavailable?.id;
            const extra = detail?.(customer);
            return (
              <button
                key={customer.id}
                type="button"
                role="option"
                aria-selected={customer.id === chosenId}
                aria-disabled={isUnavailable || undefined}
                disabled={isUnavailable}
                className="customer-choice__option"
                onClick={() => onChoose(customer.id)}
              >
                <span className="customer-choice__name">
                  {customer.name || '（未命名）'}
                  {isUnavailable && (
                    <span className="customer-choice__note">（{unavailable.note}）</span>
                  )}
                </span>
                <span className="customer-choice__detail">
                  {customer.phone || '未填電話'}
                  {extra ? `｜${extra}` : ''}
                </span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
