// The customer book as the customers screen shows it: which customers a search keeps, whose
// cases are whose, and what the editor hands back to be stored.
import { phoneHas, phoneQuery, phoneSearchDigits } from '../../core/phone';
import type { CaseRecord, Customer } from '../../core/records';
import type { CaseEntry } from '../../core/repository';

type CustomerText = Exclude<keyof Customer, 'id' | 'createdAt' | 'updatedAt'>;

// E-mail, source and note stay out of the search: people look customers up by what they hear
// on the phone or see in LINE.
const searchedFields = ['name', 'phone', 'lineName', 'address'] as const;

const editedFields: readonly CustomerText[] = [
  'name',
  'phone',
  'lineName',
  'email',
  'address',
  'source',
  'note',
];

// Kept for as long as the customer object lives, so that typing does not read every phone again.
const phoneTexts = new WeakMap<Customer, readonly string[]>();

function phoneOf(customer: Customer): readonly string[] {
  let digits = phoneTexts.get(customer);
  if (!digits) {
    digits = phoneSearchDigits(customer.phone);
    phoneTexts.set(customer, digits);
  }
  return digits;
}

// The searched fields in one lower-case text, kept as long as the customer object lives, so that
// a keystroke does not lower-case the whole book again. A line break keeps a query from matching
// across two fields: the search box has none.
const searchedTexts = new WeakMap<Customer, string>();

function searchedText(customer: Customer): string {
  let text = searchedTexts.get(customer);
  if (text === undefined) {
    // A hand-edited book may lack a field; such a customer is simply not matched on it.
    text = searchedFields
      .map((field) => {
        const value: unknown = customer[field];
        return typeof value === 'string' ? value.toLowerCase() : '';
      })
      .join('\n');
    searchedTexts.set(customer, text);
  }
  return text;
}

export function filterCustomers(
  customers: readonly Customer[],
  searchText: string,
): readonly Customer[] {
  const query = searchText.trim().toLowerCase();
  if (query === '') return customers;
  // A run of digits also finds the phone however it was typed ("345678", "0912 345").
  const phone = phoneQuery(searchText);
  return customers.filter(
    (customer) =>
      searchedText(customer).includes(query) ||
      (phone !== null && phoneHas(phoneOf(customer), phone)),
  );
}

// A customer looked up to be chosen: by name, or by phone also when typed with other spaces or
// dashes than stored ("0912 345" finds 0912-345-678).
export function filterByNameOrPhone(
  customers: readonly Customer[],
  searchText: string,
): readonly Customer[] {
  const query = searchText.trim().toLowerCase();
  if (query === '') return customers;
  const digits = /^[\d\s()+-]+$/.test(query) ? query.replace(/\D/g, '') : '';
  const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
  return customers.filter((customer) => {
    const name = textOf(customer.name).toLowerCase();
    const phone = textOf(customer.phone);
    return (
      name.includes(query) ||
      phone.toLowerCase().includes(query) ||
      (digits !== '' && phone.replace(/\D/g, '').includes(digits))
    );
  });
}

// Every customer's cases, keeping the order they come in (most recently updated first).
export function casesByCustomer(cases: readonly CaseEntry[]): Map<string, CaseRecord[]> {
  const byCustomer = new Map<string, CaseRecord[]>();
  for (const { record } of cases) {
    const own = byCustomer.get(record.customerId);
    if (own) own.push(record);
    else byCustomer.set(record.customerId, [record]);
  }
  return byCustomer;
}

// The editor's working copy, with every text field present so each input stays controlled.
export function editableCopy(customer: Customer): Customer {
  const copy = { ...customer };
  for (const field of editedFields) {
    if (typeof copy[field] !== 'string') copy[field] = '';
  }
  return copy;
}

export const hasName = (customer: Customer): boolean => customer.name.trim() !== '';

// Only the name is tidied; everything else is kept exactly as typed.
export const customerToSave = (draft: Customer): Customer => ({
  ...draft,
  name: draft.name.trim(),
});
