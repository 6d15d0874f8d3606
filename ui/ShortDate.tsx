import { parseStoredDate, shortDate } from './short-date';

export type ShortDateProps = {
  value: string | null | undefined;
  className?: string;
};

export function ShortDate({ value, className }: ShortDateProps) {
  const isDate = typeof value === 'string' && parseStoredDate(value.trim()) !== null;
  return (
    <time className={className} dateTime={isDate ? value.trim() : undefined}>
      {shortDate(value)}
    </time>
  );
}
