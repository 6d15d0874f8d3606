// How a field of a case reads in the comparison with a sync conflict copy.
import type { CaseRecord, CaseStatus, Customer, Settings } from '../../core/records';
import { statusLabel } from '../../core/workflow';
import { findCustomer, unknownCustomer } from '../customer-name';

export function shownValue(
  field: keyof CaseRecord,
  value: unknown,
  settings: Settings | null,
  customers: readonly Customer[],
): string {
  if (value === null || value === undefined || value === '') return '—';
  if (field === 'status' && typeof value === 'string') {
    return statusLabel(value as CaseStatus, settings) || value;
  }
  if (field === 'customerId' && typeof value === 'string') {
    return findCustomer(customers, value)?.name ?? unknownCustomer;
  }
  if (Array.isArray(value)) return `${value.length} 筆`;
  if (typeof value === 'boolean') return value ? '是' : '否';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}
