import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow } from '../core/builders';
import type { CaseWindow, QuoteDefaults } from '../core/records';
import { newQuote, newQuoteItem, validUntilFrom, windowQuoteItem } from './new-quote';
import { builtInQuoteDefaults, quoteDefaultsOf } from './quote';

const curtainWindow = (fields: Partial<CaseWindow> = {}) =>
  newCaseWindow({ code: 'W01', room: '客廳', ...fields });

const at = new Date('2026-09-10T02:00:00.000Z');

describe('newQuoteItem', () => {
  test('gives a fresh line with its defaults', () => {
    const [a, b] = [newQuoteItem(), newQuoteItem()];
    expect(a).toEqual({
      id: expect.any(String),
      windowId: null,
      name: '',
      spec: '',
      unit: '式',
      quantity: 1,
      unitPrice: 0,
      lineTotal: 0,
    });
    expect(a.id).not.toBe(b.id);
  });

  test('lays given fields over the defaults, a given id included', () => {
    expect(newQuoteItem({ id: 'keep', name: '安裝費', unitPrice: 1500 })).toMatchObject({
      id: 'keep',
      name: '安裝費',
      unit: '式',
      unitPrice: 1500,
    });
  });
});

describe('windowQuoteItem', () => {
  test('a curtain window lists its type, curtain, size and motor', () => {
    const window = curtainWindow({
      curtainType: 'fabric',
      widthCm: 180,
      heightCm: 240,
      needsMotorControl: true,
    });
    expect(windowQuoteItem(window, true)).toMatchObject({
      windowId: window.id,
      name: 'W01 客廳 一般窗',
      spec: '一般窗／布簾／180×240cm／含馬達',
      unit: '窗',
      quantity: 1,
      unitPrice: 0,
    });
  });

  test.each([
    { fields: {}, spec: '一般窗', why: 'no curtain type and no size' },
    { fields: { curtainType: 'undecided' }, spec: '一般窗／未定', why: 'an undecided curtain' },
    {
      fields: { windowType: 'bay', widthCm: 90.5, heightCm: 120 },
      spec: '凸窗／90.5×120cm',
      why: 'a decimal size',
    },
    { fields: { widthCm: 180 }, spec: '一般窗', why: 'a width without a height' },
  ] as const)('a curtain item with $why is described as $spec', ({ fields, spec }) => {
    expect(windowQuoteItem(curtainWindow(fields), true).spec).toBe(spec);
  });

  test.each([
    { fields: { widthCm: 0, heightCm: 0, note: '' }, spec: '' },
    { fields: { widthCm: 300, heightCm: 250, note: ' 拆舊櫃 ' }, spec: '300×250cm／拆舊櫃' },
    { fields: { curtainType: 'roller', note: '' }, spec: '' },
  ] as const)(
    'a generic item with $fields is described as "$spec" with unit 式',
    ({ fields, spec }) => {
      const item = windowQuoteItem(curtainWindow(fields), false);
      expect([item.spec, item.unit]).toEqual([spec, '式']);
    },
  );

  test('an empty room leaves two inner spaces; outer spaces go', () => {
    expect(windowQuoteItem(curtainWindow({ room: '' }), true).name).toBe('W01  一般窗');
    expect(windowQuoteItem(curtainWindow({ code: '', room: '', name: '' }), true).name).toBe('');
  });

  test.each([
    [3, 3],
    [0, 1],
    [undefined, 1],
  ])('window quantity %s bills quantity %s', (quantity, billed) => {
    const window = curtainWindow({ quantity: quantity as number });
    expect(windowQuoteItem(window, true).quantity).toBe(billed);
  });
});

describe('validUntilFrom', () => {
  test.each([
    ['2026-09-09T23:00:00.000Z', 14, '2026-09-23'],
    ['2026-09-09T15:59:59.999Z', 14, '2026-09-23'],
    ['2026-09-10T00:00:00.000Z', 14, '2026-09-24'],
    ['2026-12-25T12:00:00.000Z', 7, '2027-01-01'],
    ['2028-02-28T01:00:00.000Z', 1, '2028-02-29'],
  ])('made at %s and valid %i days: until %s', (now, days, until) => {
    expect(validUntilFrom(new Date(now), days)).toBe(until);
  });
});

describe('newQuote', () => {
  const defaults: QuoteDefaults = {
    ...builtInQuoteDefaults,
    paymentTerms: '訂金三成',
    validDays: 14,
  };

  test('at 07:00 in Taipei the validity counts from the UTC day before', () => {
    const record = newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c', title: '王宅' });
    const quote = newQuote(record, defaults, true, new Date('2026-09-10T07:00:00+08:00'));
    expect(quote.createdAt).toBe('2026-09-09T23:00:00.000Z');
    expect(quote.validUntil).toBe('2026-09-23');
  });

  test('makes a totalled draft with one line per window, in window order', () => {
    const windows = [
      curtainWindow({ quantity: 2 }),
      curtainWindow({ code: 'W02', name: '落地窗', windowType: 'floor' }),
    ];
    const record = newCaseRecord({
      id: 'VSC-20260910-0001',
      customerId: 'c',
      title: '王宅全室窗簾',
      windows,
    });
    const quote = newQuote(record, defaults, true, at);
    expect(quote).toMatchObject({
      number: 'VSC-20260910-0001-Q1',
      title: '王宅全室窗簾',
      status: 'draft',
      discount: 0,
      taxRateBasisPoints: 500,
      paymentTerms: '訂金三成',
      notes: '',
      signature: null,
      subtotal: 0,
      total: 0,
      createdAt: '2026-09-10T02:00:00.000Z',
      updatedAt: '2026-09-10T02:00:00.000Z',
    });
    expect(quote.items.map((item) => [item.windowId, item.name, item.quantity])).toEqual([
      [windows[0]?.id, 'W01 客廳 一般窗', 2],
      [windows[1]?.id, 'W02 客廳 落地窗', 1],
    ]);
    expect(quote).not.toHaveProperty('signRequest');
    expect(record.quotes).toBeUndefined();
  });

  test('numbers after the quotes the case already has and takes the rate from the defaults', () => {
    const record = newCaseRecord({ id: 'VSC-1', customerId: 'c', title: 't' });
    const first = newQuote(record, defaults, false, at);
    const quote = newQuote(
      { ...record, quotes: [first] },
      { ...defaults, taxRateBasisPoints: 0 },
      false,
      at,
    );
    expect([quote.number, quote.taxRateBasisPoints]).toEqual(['VSC-1-Q2', 0]);
    expect(quote.id).not.toBe(first.id);
  });
});

describe('quoteDefaultsOf', () => {
  test('gives the built-in defaults when the settings hold none', () => {
    expect(quoteDefaultsOf({})).toEqual({
      phone: '',
      address: '',
      taxId: '',
      bankInfo: '',
      paymentTerms: '簽約付 50%，安裝完成付 50%。',
      taxRateBasisPoints: 500,
      validDays: 14,
    });
    expect(quoteDefaultsOf(null)).toEqual(builtInQuoteDefaults);
  });

  test('lays the stored record over the built-in defaults', () => {
    const stored = { phone: '02-1234-5678', taxRateBasisPoints: 0 } as QuoteDefaults;
    expect(quoteDefaultsOf({ quoteDefaults: stored })).toMatchObject({
      phone: '02-1234-5678',
      taxRateBasisPoints: 0,
      validDays: 14,
    });
  });
});
