import { describe, expect, test } from 'vitest';
import { newCaseWindow } from '../core/builders';
import { catalogueToLibraryItem } from '../core/catalogue';
import { catalogueRows } from '../core/catalogue-data';
import { newQuoteItem, windowQuoteItem } from './new-quote';
import type { OrderLibraryItem } from './order-library';
import type { Quote, QuoteItem } from './quote';
import {
  amountFromText,
  amountText,
  canSaveQuote,
  editLine,
  isLineIncomplete,
  type LineGaps,
  lineGaps,
  placeLibraryItem,
  priceEntry,
  pricePlaceholder,
  priceText,
  quoteItemFromLibrary,
} from './quote-lines';
import { computeQuoteTotals } from './totals';

function shipped(code: string): OrderLibraryItem {
  const row = catalogueRows.find((candidate) => candidate.productCode === code);
  if (!row) throw new Error(`no catalogue row ${code}`);
  return catalogueToLibraryItem(row);
}

const libraryItem = (fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem => ({
  ...shipped('R711'),
  id: 'lib-1',
  ...fields,
});

const windowLine = () =>
  windowQuoteItem(
    newCaseWindow({
      id: 'w1',
      code: 'W01',
      room: '客廳',
      name: '一般窗',
      curtainType: 'fabric',
      widthCm: 180,
      heightCm: 240,
    }),
    true,
  );

const quoteOf = (items: QuoteItem[], fields: Partial<Quote> = {}): Quote =>
  computeQuoteTotals({
    id: 'q1',
    number: 'VSC-20260910-0001-Q1',
    title: '王宅',
    status: 'draft',
    items,
    discount: 0,
    taxRateBasisPoints: 500,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: null,
    paymentTerms: '',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T02:00:00.000Z',
    updatedAt: '2026-09-10T02:00:00.000Z',
    ...fields,
  });

describe('the line check', () => {
  const priced = newQuoteItem({ libraryItemId: 'lib-1', unit: '才', quantity: 12, unitPrice: 160 });

  test.each<[string, Partial<QuoteItem>, boolean]>([
    ['a complete catalogue line', {}, false],
    ['a catalogue line priced at 0', { unitPrice: 0, libraryPricePending: false }, false],
    ['a pending price', { libraryPricePending: true }, true],
    ['a blank unit', { unit: '  ' }, true],
    ['quantity 0', { quantity: 0 }, true],
    ['a negative quantity', { quantity: -1 }, true],
    ['a quantity that is not a number', { quantity: Number.NaN }, true],
    ['a negative price', { unitPrice: -5 }, true],
    ['an infinite price', { unitPrice: Number.POSITIVE_INFINITY }, true],
    [
      'a hand-made line, however empty',
      { libraryItemId: undefined, unit: '', quantity: 0, libraryPricePending: true },
      false,
    ],
  ])('%s: incomplete = %s', (_, fields, incomplete) => {
    const line = { ...priced, ...fields };
    expect(isLineIncomplete(line)).toBe(incomplete);
    expect(canSaveQuote(quoteOf([newQuoteItem({ name: '安裝費' }), line]))).toBe(!incomplete);
  });

  test.each<[string, Partial<QuoteItem>, LineGaps]>([
    ['a complete line', {}, { unit: false, quantity: false, price: false }],
    [
      'a pending price',
      { libraryPricePending: true },
      { unit: false, quantity: false, price: true },
    ],
    [
      'a blank unit and no quantity',
      { unit: ' ', quantity: 0 },
      { unit: true, quantity: true, price: false },
    ],
    ['a negative price', { unitPrice: -5 }, { unit: false, quantity: false, price: true }],
    [
      'a hand-made line',
      { libraryItemId: undefined, unit: '', quantity: 0 },
      { unit: false, quantity: false, price: false },
    ],
  ])('the fields of %s still to be filled in: %j', (_, fields, gaps) => {
    expect(lineGaps({ ...priced, ...fields })).toEqual(gaps);
  });
});

describe('quoteItemFromLibrary', () => {
  test('R711 on a prefilled window line: catalogue name and 規格, 才 to be counted again', () => {
    const line = windowLine();
    expect([line.spec, line.unit]).toEqual(['一般窗／布簾／180×240cm', '窗']);
    const picked = quoteItemFromLibrary(shipped('R711'), line);
    expect(picked).toEqual({
      ...line,
      name: 'APEX／捲簾／遮光系列 R711',
      spec: '一般窗／布簾／180×240cm／捲簾／遮光系列／品號 R711／色號 R711',
      unit: '才',
      quantity: 0,
      unitPrice: 160,
      libraryItemId: 'material-8c63c76a37f03bac3a7345d8',
      libraryOriginalSpec: '一般窗／布簾／180×240cm',
      libraryPricePending: false,
      librarySourceNote: '窗材品項資料庫_簡易版_v4.xlsx，第 16 列',
    });
    expect(canSaveQuote(quoteOf([picked]))).toBe(false);
    expect(canSaveQuote(quoteOf([{ ...picked, quantity: 12.5 }]))).toBe(true);
  });

  test('a second pick starts again from the 規格 text the line had before the first', () => {
    const first = quoteItemFromLibrary(shipped('R711'), windowLine());
    const second = quoteItemFromLibrary(shipped('TR-501'), { ...first, quantity: 12 });
    expect(second.spec).toBe('一般窗／布簾／180×240cm／柔絲百葉55mm／品號 TR-501／色號 TR-501');
    expect(second.libraryOriginalSpec).toBe('一般窗／布簾／180×240cm');
    expect(second.name).toBe('APEX／柔絲百葉55mm TR-501');
    // Both are counted in 才, so the quantity already typed stays.
    expect([second.unit, second.quantity, second.unitPrice]).toEqual(['才', 12, 300]);
  });

  test.each<[string, Partial<OrderLibraryItem>, string, number]>([
    ['the list-price unit', { publicListPriceUnit: '才', unit: '碼' }, '才', 3],
    [
      'the item unit when the list price has none',
      { publicListPriceUnit: '', unit: '碼' },
      '碼',
      0,
    ],
    [
      'the item unit when the field is absent',
      { publicListPriceUnit: undefined, unit: '窗' },
      '窗',
      0,
    ],
  ])('counts in %s; the quantity stays only when the unit does', (_, fields, unit, quantity) => {
    const line = newQuoteItem({ unit: '才', quantity: 3 });
    const picked = quoteItemFromLibrary(libraryItem(fields), line);
    expect([picked.unit, picked.quantity]).toEqual([unit, quantity]);
  });

  test('refuses an inactive item', () => {
    expect(() => quoteItemFromLibrary(libraryItem({ active: false }), windowLine())).toThrow(
      '停用品項不可新增至報價',
    );
  });

  test.each<[string, number | null | undefined, boolean, number]>([
    ['no price', null, true, 0],
    ['an absent price', undefined, true, 0],
    ['a negative price', -1, true, 0],
    ['a price of 0', 0, false, 0],
  ])('%s: pending %s, unit price %d', (_, publicListPrice, pending, unitPrice) => {
    const picked = quoteItemFromLibrary(libraryItem({ publicListPrice }), null);
    expect([picked.libraryPricePending, picked.unitPrice]).toEqual([pending, unitPrice]);
  });

  test('a new line gets its own id, no window, and only the catalogue 規格', () => {
    const item = libraryItem({ brand: '', productName: '', productCode: '', colorCode: '' });
    const picked = quoteItemFromLibrary(item, null);
    expect(picked).toMatchObject({
      windowId: null,
      name: '捲簾／遮光系列',
      spec: '捲簾／遮光系列／品號 待補／色號 待補',
      quantity: 0,
      libraryOriginalSpec: '',
    });
    expect(picked.id).not.toBe(quoteItemFromLibrary(item, null).id);
  });
});

describe('placing a library item on a quote', () => {
  test('replaces the line in its place and recomputes the totals', () => {
    const fee = newQuoteItem({ id: 'fee', name: '安裝費', unitPrice: 1500 });
    const quote = quoteOf([windowLine(), fee]);
    const target = quote.items[0]?.id ?? '';
    const placed = placeLibraryItem(quote, target, shipped('R711'), '2026-09-11T00:00:00.000Z');
    expect(placed.items.map((item) => item.id)).toEqual([target, 'fee']);
    const counted = editLine(placed, target, { quantity: 12.5 }, '2026-09-11T00:01:00.000Z');
    expect(counted.items[0]?.lineTotal).toBe(2000);
    expect([counted.subtotal, counted.taxAmount, counted.total]).toEqual([3500, 175, 3675]);
    expect(counted.updatedAt).toBe('2026-09-11T00:01:00.000Z');
  });

  test('appends for a new line', () => {
    const quote = quoteOf([windowLine()]);
    const placed = placeLibraryItem(quote, null, shipped('R711'));
    expect(placed.items).toHaveLength(2);
    expect(placed.items[1]?.libraryItemId).toBe('material-8c63c76a37f03bac3a7345d8');
  });
});

describe('the number fields', () => {
  test.each<[number, string]>([
    [0, ''],
    [1.5, '1.5'],
    [Number.NaN, ''],
  ])('%d shows as %j', (amount, text) => {
    expect(amountText(amount)).toBe(text);
  });

  test.each<[string, number]>([
    ['', 0],
    ['  ', 0],
    ['2.5', 2.5],
    ['0', 0],
  ])('%j stores %d', (text, amount) => {
    expect(amountFromText(text)).toBe(amount);
  });

  test('a cleared price is pending, a typed 0 is a price', () => {
    expect(priceEntry('')).toEqual({ unitPrice: 0, libraryPricePending: true });
    expect(priceEntry('0')).toEqual({ unitPrice: 0, libraryPricePending: false });
    const pending = newQuoteItem({ unitPrice: 160, libraryPricePending: true });
    expect([priceText(pending), pricePlaceholder(pending)]).toEqual(['', '待補']);
    const known = { ...pending, libraryPricePending: false };
    expect([priceText(known), pricePlaceholder(known)]).toEqual(['160', '單價']);
  });
});
