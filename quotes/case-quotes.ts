// Keeping a case's quote list and its quoted amount in step.
import { type CaseRecord, nowStamp } from '../core/records';
import type { Quote, QuoteStatus } from './quote';

// The last quote that still counts sets the amount; a signature overrides this elsewhere.
export function quotedAmountOf(quotes: readonly Quote[]): number | null {
  const counted = quotes.findLast((quote) => quote.status !== 'void');
  return counted ? counted.total : null;
}

export function upsertQuote(record: CaseRecord, quote: Quote): CaseRecord {
  const quotes = [...(record.quotes ?? [])];
  const at = quotes.findIndex((existing) => existing.id === quote.id);
  if (at === -1) quotes.push(quote);
  else quotes[at] = quote;
  return { ...record, quotes, quotedAmount: quotedAmountOf(quotes) };
}

export function setQuoteStatus(
  record: CaseRecord,
  quote: Quote,
  status: QuoteStatus,
  now: string = nowStamp(),
): CaseRecord {
  return upsertQuote(record, { ...quote, status, updatedAt: now });
}
