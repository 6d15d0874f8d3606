import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { newCustomer } from '../../core/builders';
import type { CaseRecord, Customer } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import { Button, EmptyState, rowsToFill, ShortDate, TextInput, useGrowingSlice } from '../../ui';
import { CustomerEditor } from './CustomerEditor';
import { casesByCustomer, filterCustomers } from './customer-search';
import './customers.css';

const orDash = (text: string | undefined) => (text ? text : '—');

type RowProps = {
  customer: Customer;
  own: readonly CaseRecord[];
  onOpenCase: (caseId: string) => void;
  onEdit: (customer: Customer) => void;
};

// Rows only re-render when their own customer or cases change, not on every keystroke.
const CustomerRow = memo(function CustomerRow({ customer, own, onOpenCase, onEdit }: RowProps) {
  return (
    <tr>
      <td className="customers__name">{customer.name}</td>
      <td className="customers__phone customers__nowrap" data-label="電話">
        {orDash(customer.phone)}
      </td>
      <td className="customers__line" data-label="LINE">
        {orDash(customer.lineName)}
      </td>
      <td className="customers__address" data-label="地址">
        {orDash(customer.address)}
      </td>
      <td className="customers__own" data-label="案件">
        {own.length === 0 ? (
          '—'
        ) : (
          <div className="customers__cases">
            {own.map((record) => (
              <Button
                key={record.id}
                className="customers__case"
                title={record.id}
                onClick={() => onOpenCase(record.id)}
              >
                {/* A case saved without a title still needs something to click. */}
                {record.title || record.id}
              </Button>
            ))}
          </div>
        )}
      </td>
      <td className="customers__created customers__nowrap" data-label="建立">
        <ShortDate value={customer.createdAt} />
      </td>
      <td className="customers__edit ui-table__num">
        <Button variant="ghost" onClick={() => onEdit(customer)}>
          編輯
        </Button>
      </td>
    </tr>
  );
});

const noCases: readonly CaseRecord[] = [];

export function CustomerList({ onOpenCase }: { onOpenCase: (caseId: string) => void }) {
  const { customers, cases } = useStore();
  const [searchText, setSearchText] = useState('');
  const [editing, setEditing] = useState<Customer | null>(null);
  // Filtered in the same turn as the key, as the case list is.
  const filtered = useMemo(() => filterCustomers(customers, searchText), [customers, searchText]);
  const { shown, hasMore, markerRef } = useGrowingSlice(filtered, rowsToFill(40));
  const casesOf = useMemo(() => casesByCustomer(cases), [cases]);

  // One callback for the lifetime of the screen, so that the rows can skip re-rendering.
  const openRef = useRef(onOpenCase);
  useLayoutEffect(() => {
    openRef.current = onOpenCase;
  });
  const open = useCallback((caseId: string) => openRef.current(caseId), []);

  return (
    <section className="customers">
      <div className="ui-toolbar">
        <TextInput
          type="search"
          aria-label="搜尋客戶"
          placeholder="搜尋姓名、電話、LINE、地址…"
          value={searchText}
          onChange={(event) => setSearchText(event.target.value)}
        />
        <div className="ui-toolbar__end">
          <Button variant="primary" onClick={() => setEditing(newCustomer())}>
            ＋ 新增客戶
          </Button>
        </div>
      </div>

      {filtered.length === 0 ? (
        <EmptyState>{customers.length === 0 ? '還沒有客戶。' : '沒有符合的客戶。'}</EmptyState>
      ) : (
        <div className="ui-table-wrap">
          <table className="ui-table customers__table">
            <thead>
              <tr>
                <th>姓名</th>
                <th>電話</th>
                <th>LINE</th>
                <th>地址</th>
                <th>案件</th>
                <th>建立</th>
                <th aria-label="操作" />
              </tr>
            </thead>
            <tbody>
              {shown.map((customer) => (
                <CustomerRow
                  key={customer.id}
                  customer={customer}
                  own={casesOf.get(customer.id) ?? noCases}
                  onOpenCase={open}
                  onEdit={setEditing}
                />
              ))}
            </tbody>
          </table>
          {hasMore && <div ref={markerRef} className="customers__more" aria-hidden="true" />}
        </div>
      )}

      {editing && (
        <CustomerEditor key={editing.id} customer={editing} onClose={() => setEditing(null)} />
      )}
    </section>
  );
}
