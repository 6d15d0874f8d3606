// How a case names its customer wherever it is listed.
import { samePhone } from '../core/phone';
import type { Customer } from '../core/records';

export const unknownCustomer = '（未知客戶）';

export function findCustomer(customers: readonly Customer[], id: string): Customer | undefined {
  return customers.find((customer) => customer.id === id);
}

// A stored customer with the typed name and the same phone, however either was typed, is the
// person the user means; the first in the book is found. `except` is a customer that is no
// other person (the one the caller stored itself).
export function customerNamed(
  customers: readonly Customer[],
  name: string,
  phone: string,
  except: string | null = null,
): Customer | undefined {
  const typedName = name.trim();
  if (typedName === '') return undefined;
  return customers.find(
    (customer) =>
      customer.id !== except &&
      typeof customer.name === 'string' &&
      customer.name.trim() === typedName &&
      samePhone(customer.phone, phone),
  );
}
