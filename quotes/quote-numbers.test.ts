import { describe, expect, test } from 'vitest';
import { nextQuoteNumber } from './quote-numbers';

const caseId = 'VSC-20260910-0001';

describe('nextQuoteNumber', () => {
  test.each([
    { numbers: undefined, next: 'Q1', why: 'a case without a quotes field' },
    { numbers: [], next: 'Q1', why: 'an empty list' },
    { numbers: ['-Q1', '-Q2'], next: 'Q3', why: 'consecutive quotes' },
    { numbers: ['-Q1', '-Q3'], next: 'Q4', why: 'a gap' },
    { numbers: ['-Q10', '-Q9'], next: 'Q11', why: 'numeric, not text, order' },
    { numbers: ['-Q007'], next: 'Q8', why: 'zero-filled digits' },
    {
      numbers: ['-Q2', '手寫編號', '-Q', '-Q5a', 'Q9'],
      next: 'Q3',
      why: 'numbers of another form',
    },
  ])('$why gives $next', ({ numbers, next }) => {
    const quotes = numbers?.map((suffix) => ({
      number: suffix.startsWith('-') ? `${caseId}${suffix}` : suffix,
    }));
    expect(nextQuoteNumber({ id: caseId, quotes })).toBe(`${caseId}-${next}`);
  });

  test('void quotes keep their numbers in use', () => {
    const quotes = [
      { number: `${caseId}-Q1`, status: 'draft' },
      { number: `${caseId}-Q2`, status: 'void' },
      { number: `${caseId}-Q3`, status: 'void' },
    ];
    expect(nextQuoteNumber({ id: caseId, quotes })).toBe(`${caseId}-Q4`);
  });
});
