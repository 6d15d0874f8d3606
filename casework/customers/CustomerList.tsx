import { useMemo, useState } from 'react';
import { newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import { Button, EmptyState, ShortDate, TextInput } from '../../ui';
import { CustomerEditor } from './CustomerEditor';
import { casesByCustomer, filterCustomers } from './customer-search';
import './customers.css';

const orDash = (text: string | undefined) => (text ? text : '—');

export function CustomerList({ onOpenCase }: { onOpenCase: (caseId: string) => void }) {
  const { customers, cases } = useStore();
  const [searchText, setSearchText] = useState('');
  const [editing, setEditing] = useState<Customer | null>(null);
  const shown = useMemo(() => filterCustomers(customers, searchText), [customers, searchText]);
  const casesOf = useMemo(() => casesByCustomer(cases), [cases]);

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

      {shown.length === 0 ? (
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
              {shown.map((customer) => {
                const own = casesOf.get(customer.id) ?? [];
                return (
                  <tr key={customer.id}>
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
                      <Button variant="ghost" onClick={() => setEditing(customer)}>
                        編輯
                      </Button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {editing && (
        <CustomerEditor key={editing.id} customer={editing} onClose={() => setEditing(null)} />
      )}
    </section>
  );
}
