// Stored dates and timestamps as the short numeric form the screens show, e.g. 2026/09/10.

// Made on first use: the first screen shows no dates.
let formatter: Intl.DateTimeFormat | undefined;
const formatterOptions: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
};

// Only what we store counts as a date: `new Date` alone would also read "12" as a year.
const storedDate = /^\d{4}-\d{2}-\d{2}(?:$|[T ])/;

export function parseStoredDate(value: string): Date | null {
  if (!storedDate.test(value)) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function shortDate(value: string | null | undefined): string {
  if (value === null || value === undefined || value.trim() === '') return '—';
  const date = parseStoredDate(value.trim());
  if (!date) return value;
  // Built from the parts so the separators do not depend on the ICU data of the engine.
  formatter ??= new Intl.DateTimeFormat('zh-TW', formatterOptions);
  const parts = formatter.formatToParts(date);
  const part = (type: Intl.DateTimeFormatPartTypes) =>
    parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year')}/${part('month')}/${part('day')}`;
}
