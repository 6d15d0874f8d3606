// Stored dates and timestamps as the short numeric form the screens show, e.g. 2026/09/10.

const twoDigits = (n: number) => String(n).padStart(2, '0');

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
  // The local day, as Intl would give it for zh-TW, from the date's own fields: a long list shows
  // a date on every row, and the formatter costs many times more.
  return `${date.getFullYear()}/${twoDigits(date.getMonth() + 1)}/${twoDigits(date.getDate())}`;
}
