import { describe, expect, test } from 'vitest';
import type { Quote } from './quote';
import { computeQuoteTotals, formatMoney } from './totals';

type Lines = [quantity: number, unitPrice: number][];

function quote(lines: Lines, fields: Partial<Quote> = {}): Quote {
  return {
    id: 'q',
    number: 'VSC-20260910-0001-Q1',
    title: '',
    status: 'draft',
    items: lines.map(([quantity, unitPrice], i) => ({
      id: `line-${i}`,
      windowId: null,
      name: '',
      spec: '',
      unit: '式',
      quantity,
      unitPrice,
      lineTotal: -1,
    })),
    discount: 0,
    taxRateBasisPoints: 500,
    subtotal: -1,
    taxAmount: -1,
    total: -1,
    validUntil: null,
    paymentTerms: '',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T00:00:00.000Z',
    updatedAt: '2026-09-10T00:00:00.000Z',
    ...fields,
  };
}

describe('computeQuoteTotals', () => {
  test('tax is charged on the amount after the discount', () => {
    const q = computeQuoteTotals(
      quote(
        [
          [2, 1250],
          [1.5, 333],
        ],
        { discount: 200 },
      ),
    );
    expect(q.items.map((item) => item.lineTotal)).toEqual([2500, 500]);
    expect([q.subtotal, q.taxAmount, q.total]).toEqual([3000, 140, 2940]);
  });

  test.each([
    { quantity: 0.5, unitPrice: 5, lineTotal: 3 },
    { quantity: 1.5, unitPrice: 333, lineTotal: 500 },
    { quantity: 1, unitPrice: 99.4, lineTotal: 99 },
    { quantity: -0.5, unitPrice: 5, lineTotal: -2 },
    { quantity: 0.7, unitPrice: 45, lineTotal: 32 },
    { quantity: 4.1, unitPrice: 5, lineTotal: 21 },
    { quantity: 0.7, unitPrice: 44, lineTotal: 31 },
    { quantity: 1.04, unitPrice: 10, lineTotal: 10 },
  ])(
    '$quantity × $unitPrice rounds to $lineTotal (halves upward)',
    ({ quantity, unitPrice, lineTotal }) => {
      expect(computeQuoteTotals(quote([[quantity, unitPrice]])).items[0]?.lineTotal).toBe(
        lineTotal,
      );
    },
  );

  test('tax rounds its half upward: 10 at 5 % is 0.5 and becomes 1', () => {
    const q = computeQuoteTotals(quote([[1, 10]]));
    expect([q.taxAmount, q.total]).toEqual([1, 11]);
  });

  test('a discount larger than the subtotal gives net 0 and keeps the discount as entered', () => {
    const q = computeQuoteTotals(quote([[1, 300]], { discount: 500 }));
    expect([q.subtotal, q.discount, q.taxAmount, q.total]).toEqual([300, 500, 0, 0]);
  });

  test('rate 0 adds no tax: total is subtotal less discount', () => {
    const q = computeQuoteTotals(quote([[3, 1000]], { discount: 250, taxRateBasisPoints: 0 }));
    expect([q.taxAmount, q.total]).toEqual([0, 2750]);
  });

  test('a missing discount counts as 0 and a missing rate as 500', () => {
    const stored = quote([[1, 1000]]) as Partial<Quote>;
    delete stored.discount;
    delete stored.taxRateBasisPoints;
    const q = computeQuoteTotals(stored as Quote);
    expect([q.subtotal, q.taxAmount, q.total]).toEqual([1000, 50, 1050]);
  });

  test('a quote without lines totals 0 and the input is left untouched', () => {
    const original = quote([[2, 10]]);
    expect(computeQuoteTotals(quote([])).total).toBe(0);
    computeQuoteTotals(original);
    expect(original.items[0]?.lineTotal).toBe(-1);
  });
});

describe('formatMoney', () => {
  test.each([
    [1234567.5, 'NT$ 1,234,568'],
    [0, 'NT$ 0'],
    [999, 'NT$ 999'],
    [1000, 'NT$ 1,000'],
    [99.5, 'NT$ 100'],
    [-1234.4, 'NT$ -1,234'],
    [-1234.5, 'NT$ -1,234'],
    [-1500000, 'NT$ -1,500,000'],
    [-0.4, 'NT$ 0'],
    [0.7 * 45, 'NT$ 32'],
    [123456789012.5, 'NT$ 123,456,789,013'],
  ])('%s shows as %s', (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });

  test.each([null, undefined, Number.NaN])('%s shows as a dash', (amount) => {
    expect(formatMoney(amount)).toBe('—');
  });
});
