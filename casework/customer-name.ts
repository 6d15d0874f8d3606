// How a case names its customer wherever it is listed.
import type { Customer } from '../core/records';

export const unknownCustomer = '（未知客戶）';

export function findCustomer(customers: readonly Customer[], id: string): Customer | undefined {
  return customers.find((customer) => customer.id === id);
}
