// Quote numbers: the case id, "-Q" and a sequence that never reuses a number within the case.
import type { Quote } from './quote';

const sequencePattern = /-Q(\d+)$/;

export function nextQuoteNumber(record: {
  id: string;
  quotes?: readonly Pick<Quote, 'number'>[];
}): string {
  let largest = 0;
  for (const quote of record.quotes ?? []) {
    const digits = sequencePattern.exec(quote.number)?.[1];
    if (digits !== undefined) largest = Math.max(largest, Number(digits));
  }
  return `${record.id}-Q${largest + 1}`;
}
