// The schedule screen's rows: the open appointments of all cases, split at today.
import type { CaseRecord, Customer } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import type { IndustryTemplate } from '../../core/templates';
import { unknownCustomer } from '../customer-name';
import { type AppointmentEvent, caseAppointments } from './appointments';

export type ScheduleRow = AppointmentEvent & {
  folder: string;
  customerName: string;
  record: CaseRecord;
};

export type Schedule = { overdue: ScheduleRow[]; upcoming: ScheduleRow[] };

const finished = new Set(['closed', 'cancelled']);

// `today` is the local date as YYYY-MM-DD; dates compare as text.
export function scheduleOf(
  cases: readonly CaseEntry[],
  customers: readonly Customer[],
  template: IndustryTemplate,
  today: string,
): Schedule {
  const names = new Map<string, string>();
  for (const customer of customers) {
    if (!names.has(customer.id)) names.set(customer.id, customer.name);
  }
  const rows: ScheduleRow[] = [];
  for (const { folder, record } of cases) {
    if (finished.has(record.status)) continue;
    const customerName = names.get(record.customerId) ?? unknownCustomer;
    for (const event of caseAppointments(record, customerName, template.progressLabels)) {
      const isDone =
        event.kind === 'measurement'
          ? record.measurementStatus === 'completed'
          : record.installationStatus === 'completed';
      if (!isDone) rows.push({ ...event, folder, customerName, record });
    }
  }
  // Array sort is stable: the same date keeps the cases' own order.
  rows.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return {
    overdue: rows.filter((row) => row.date < today),
    upcoming: rows.filter((row) => row.date >= today),
  };
}

const two = (n: number) => String(n).padStart(2, '0');

export function localDateText(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

const weekdays = ['日', '一', '二', '三', '四', '五', '六'];

// "9/4（五）". A date that is not a calendar date is shown as it is stored.
export function rowDateText(date: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return date;
  const [year, month, day] = match.slice(1).map(Number) as [number, number, number];
  const local = new Date(year, month - 1, day);
  if (local.getMonth() !== month - 1 || local.getDate() !== day) return date;
  return `${month}/${day}（${weekdays[local.getDay()]}）`;
}
