import { describe, expect, test } from 'vitest';
import { newCaseRecord } from '../core/builders';
import type { CaseRecord } from '../core/records';
import { setQuoteStatus, upsertQuote } from './case-quotes';
import { newQuote } from './new-quote';
import { builtInQuoteDefaults, type Quote } from './quote';

const at = new Date('2026-09-10T02:00:00.000Z');

function caseWith(totals: number[]): { record: CaseRecord; quotes: Quote[] } {
  let record = newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c', title: '王宅' });
  const quotes: Quote[] = [];
  for (const total of totals) {
    const quote = { ...newQuote(record, builtInQuoteDefaults, true, at), total };
    quotes.push(quote);
    record = upsertQuote(record, quote);
  }
  return { record, quotes };
}

describe('upsertQuote', () => {
  test('appends new quotes in order and sets the amount from the last one', () => {
    const { record, quotes } = caseWith([1000, 2500]);
    expect(record.quotes?.map((quote) => quote.number)).toEqual([
      'VSC-20260910-0001-Q1',
      'VSC-20260910-0001-Q2',
    ]);
    expect(record.quotedAmount).toBe(2500);
    expect(quotes[0]?.id).not.toBe(quotes[1]?.id);
  });

  test('replaces the quote with the same id in its place', () => {
    const { record, quotes } = caseWith([1000, 2500]);
    const edited = { ...(quotes[0] as Quote), title: '改過', total: 900 };
    const next = upsertQuote(record, edited);
    expect(next.quotes?.map((quote) => quote.title)).toEqual(['改過', '王宅']);
    expect(next.quotedAmount).toBe(2500);
    expect(record.quotes?.[0]?.title).toBe('王宅');
  });

  test('overrides an amount typed on the case', () => {
    const { record } = caseWith([]);
    const quote = { ...newQuote(record, builtInQuoteDefaults, true, at), total: 4200 };
    expect(upsertQuote({ ...record, quotedAmount: 99 }, quote).quotedAmount).toBe(4200);
  });
});

describe('setQuoteStatus', () => {
  test('sets the status and the stamp of the quote', () => {
    const { record, quotes } = caseWith([1000]);
    const next = setQuoteStatus(record, quotes[0] as Quote, 'sent', '2026-09-11T00:00:00.000Z');
    expect(next.quotes?.[0]).toMatchObject({
      status: 'sent',
      updatedAt: '2026-09-11T00:00:00.000Z',
    });
  });

  test.each([
    { totals: [1000], voided: [0], amount: null, why: 'voiding the only quote' },
    { totals: [1000, 2500], voided: [1], amount: 1000, why: 'voiding the last of two' },
    { totals: [1000, 2500], voided: [0], amount: 2500, why: 'voiding the first of two' },
    { totals: [1000, 2500, 700], voided: [1, 2], amount: 1000, why: 'voiding all but the first' },
  ])('$why leaves the amount $amount', ({ totals, voided, amount }) => {
    const { quotes, ...start } = caseWith(totals);
    let record = start.record;
    for (const index of voided) record = setQuoteStatus(record, quotes[index] as Quote, 'void');
    expect(record.quotedAmount).toBe(amount);
    expect(record.quotes).toHaveLength(totals.length);
  });
});
