// What the case list and the board show: which cases a search keeps, under which customer name,
// and which stage columns the board has.

import { phoneHas, phoneQuery, phoneSearchDigits } from '../../core/phone';
import {
  type CaseRecord,
  type CaseStatus,
  type Customer,
  caseStatuses,
  type Settings,
} from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import { statusLabel } from '../../core/workflow';
import { unknownCustomer } from '../customer-name';

export type StageTone = 'blue' | 'amber' | 'green' | 'red';

// Amber marks the stages that wait on the shop to arrange something.
export const stageTone: Record<CaseStatus, StageTone> = {
  new: 'blue',
  'measurement-pending': 'amber',
  'measurement-scheduled': 'amber',
  measured: 'blue',
  'factory-pending': 'amber',
  'factory-ordered': 'blue',
  'in-production': 'blue',
  'installation-scheduled': 'amber',
  installed: 'green',
  closed: 'green',
  cancelled: 'red',
};

const finished: ReadonlySet<string> = new Set<CaseStatus>(['closed', 'cancelled']);

type CustomerTexts = { name: string; lower: string; phone: readonly string[] };
type NameLookup = Map<string, CustomerTexts>;

// Built once per customer book: a keystroke in a folder of thousands of cases must not search
// the book once per case.
const lookups = new WeakMap<readonly Customer[], NameLookup>();

function nameLookup(customers: readonly Customer[]): NameLookup {
  let lookup = lookups.get(customers);
  if (!lookup) {
    lookup = new Map();
    for (const customer of customers) {
      // The first entry wins, as a plain search of the book would find it.
      if (lookup.has(customer.id)) continue;
      const name = typeof customer.name === 'string' ? customer.name : '';
      lookup.set(customer.id, {
        name,
        lower: name.toLowerCase(),
        phone: phoneSearchDigits(customer.phone),
      });
    }
    lookups.set(customers, lookup);
  }
  return lookup;
}

const unknown: CustomerTexts = {
  name: unknownCustomer,
  lower: unknownCustomer.toLowerCase(),
  phone: [],
};

export function customerNameOf(
  record: Pick<CaseRecord, 'customerId'>,
  customers: readonly Customer[],
): string {
  return (nameLookup(customers).get(record.customerId) ?? unknown).name;
}

// Everything a search looks through in one lower-case text, with the customer's name as the
// book gave it, kept for as long as the record object lives: typing then tests each case once,
// and does not lower-case the whole folder again on every key.
type Searched = { names: NameLookup; text: string; phone: readonly string[] };
const searchedTexts = new WeakMap<CaseRecord, Searched>();

// A hand-edited case may lack a field; it is then simply not matched on it.
const lowered = (value: unknown) => (typeof value === 'string' ? value.toLowerCase() : '');

function searchedOf(record: CaseRecord, names: NameLookup): Searched {
  let searched = searchedTexts.get(record);
  if (searched?.names !== names) {
    const customer = names.get(record.customerId) ?? unknown;
    // A line break keeps a query from matching across two fields: the search box has none.
    const own = [record.id, record.title, record.address, record.assignedTo].map(lowered);
    searched = { names, text: [customer.lower, ...own].join('\n'), phone: customer.phone };
    searchedTexts.set(record, searched);
  }
  return searched;
}

export function filterCases(
  cases: readonly CaseEntry[],
  customers: readonly Customer[],
  searchText: string,
  showClosed: boolean,
): CaseEntry[] {
  const query = searchText.trim().toLowerCase();
  // A run of digits also finds the customer's phone however it was typed ("345678" finds
  // "0912-345-678").
  const phone = phoneQuery(searchText);
  const names = nameLookup(customers);
  const kept: CaseEntry[] = [];
  for (const entry of cases) {
    const { record } = entry;
    if (!showClosed && finished.has(record.status)) continue;
    if (query !== '') {
      const searched = searchedOf(record, names);
      const found =
        searched.text.includes(query) || (phone !== null && phoneHas(searched.phone, phone));
      if (!found) continue;
    }
    kept.push(entry);
  }
  return kept;
}

export type BoardColumn = {
  status: CaseStatus;
  label: string;
  cards: CaseEntry[];
};

export function boardColumns(
  filtered: readonly CaseEntry[],
  settings: Pick<Settings, 'statusLabels' | 'hiddenStatuses'> | null,
  showClosed: boolean,
): BoardColumn[] {
  const hidden = new Set<string>(
    Array.isArray(settings?.hiddenStatuses) ? settings.hiddenStatuses : [],
  );
  const columns = caseStatuses
    .filter((status) => !hidden.has(status) && (showClosed || !finished.has(status)))
    .map((status) => ({ status, label: statusLabel(status, settings), cards: [] as CaseEntry[] }));
  const byStatus = new Map<string, CaseEntry[]>(
    columns.map((column) => [column.status, column.cards]),
  );
  for (const entry of filtered) byStatus.get(entry.record.status)?.push(entry);
  return columns;
}
