import { describe, expect, test } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import { newOrderItem } from '../../core/order-items';
import type { OrderLibraryItem } from '../../core/records';
import { newLibraryItem } from '../../quotes/library/library-rules';
import {
  chooseLibraryItem,
  linkedItemText,
  markLine,
  newGenericLine,
  quantityOf,
} from './order-lines';

const item = (fields: Partial<OrderLibraryItem>): OrderLibraryItem => ({
  ...newLibraryItem('2026-09-01T00:00:00.000Z'),
  ...fields,
});

const rail = item({
  id: 'rail',
  type: 'track',
  supplierName: '東隆',
  brand: '',
  series: '鋁軌',
  productName: '靜音軌道',
  productCode: 'T-200',
  colorCode: '',
  unit: '尺',
  orderSpec: '雙軌，左右開',
});
const oldRail = item({ id: 'old-rail', type: 'track', productName: '舊軌道', active: false });
const roller = item({ id: 'roller', type: 'system', productName: '捲簾' });
const library = [rail, oldRail, roller];

const trackLine = { ...newOrderItem({ id: 'w1' }, 'track', 'W01 大窗｜軌道'), quantity: 3 };

describe('the library choice', () => {
  test.each([
    ['an unlinked line is filled in by hand', trackLine, '手動填寫／待補'],
    [
      'a linked line joins the filled-in fields',
      { ...trackLine, libraryItemId: 'rail' },
      '東隆｜鋁軌｜靜音軌道｜T-200',
    ],
    [
      'a line linked to a retired item still names it',
      { ...trackLine, libraryItemId: 'old-rail' },
      '舊軌道（已停用）',
    ],
    [
      'a link to an item gone from the library says so',
      { ...trackLine, libraryItemId: 'gone' },
      '手動填寫／待補（資料庫已無此品項）',
    ],
  ])('%s', (_, line, text) => {
    expect(linkedItemText(line, library)).toBe(text);
  });

  test('choosing copies a snapshot and keeps quantity, order number and marks', () => {
    const ordered = { ...trackLine, orderNumber: 'PO-1', ordered: true, orderedAt: 'x' };
    const chosen = chooseLibraryItem(ordered, rail);
    expect(chosen).toMatchObject({
      libraryItemId: 'rail',
      supplierName: '東隆',
      supplierNote: '雙軌，左右開',
      productName: '靜音軌道',
      productCode: 'T-200',
      series: '鋁軌',
      unit: '尺',
      quantity: 3,
      orderNumber: 'PO-1',
      ordered: true,
      orderedAt: 'x',
    });
    // Back to "by hand": only the link goes, the copied values stay to be edited.
    expect(chooseLibraryItem(chosen, null)).toEqual({ ...chosen, libraryItemId: null });
  });
});

test.each([
  ['ordered', 'orderedAt'],
  ['received', 'receivedAt'],
] as const)('the %s mark stamps when ticked and clears when unticked, alone', (mark, stamp) => {
  const ticked = markLine(trackLine, mark, true, '2026-09-20T01:00:00.000Z');
  expect(ticked).toMatchObject({ [mark]: true, [stamp]: '2026-09-20T01:00:00.000Z' });
  const other = mark === 'ordered' ? 'received' : 'ordered';
  expect(ticked[other]).toBe(false);
  expect(markLine(ticked, mark, false, '2026-09-21T01:00:00.000Z')).toMatchObject({
    [mark]: false,
    [stamp]: null,
  });
  expect(markLine(ticked, mark, true, '2026-09-22T01:00:00.000Z')[stamp]).toBe(
    '2026-09-22T01:00:00.000Z',
  );
});

test.each([
  ['with items, to the first item', [newCaseWindow({ id: 'w1', code: 'F1' })], 'w1'],
  ['without items, to no item', [], ''],
])('a generic line is added %s, with the case’s factory at that moment', (_, windows, windowId) => {
  const line = newGenericLine({ windows, factoryName: '大同板材' });
  expect(line).toMatchObject({
    windowId,
    type: 'system',
    label: '',
    supplierName: '大同板材',
    supplierNote: '',
    orderNumber: '',
    ordered: false,
    orderedAt: null,
    received: false,
    receivedAt: null,
  });
  expect(line.id).not.toBe(newGenericLine({ windows, factoryName: '' }).id);
});

test.each([
  ['', null],
  ['  ', null],
  ['0', 0],
  ['2.5', 2.5],
])('the quantity %j is stored as %j', (text, stored) => {
  expect(quantityOf(text)).toBe(stored);
});
