import { describe, expect, test } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import { expandOrderItems, reconcileOrderItems } from '../../core/order-items';
import type { OrderLibraryItem, Quote, QuoteItem, WindowOrderItem } from '../../core/records';
import { newLibraryItem } from '../../quotes/library/library-rules';
import { newQuoteItem } from '../../quotes/new-quote';
import { testQuote } from '../../quotes/testing';
import { applyProposals, hasSignedQuote, proposeFromQuote } from './from-quote';

const item = (fields: Partial<OrderLibraryItem>): OrderLibraryItem => ({
  ...newLibraryItem('2026-09-01T00:00:00.000Z'),
  ...fields,
});
const roller = item({
  id: 'roller',
  type: 'system',
  brand: 'APEX',
  productCode: 'R711',
  unit: '才',
});
const rail = item({
  id: 'rail',
  type: 'track',
  supplierName: '東隆',
  productName: '靜音軌道',
  unit: '尺',
});
const fabric = item({ id: 'cloth', type: 'fabric', productName: '遮光布', unit: '碼' });
const library = [roller, rail, fabric];

const windows = [
  newCaseWindow({ id: 'w1', code: 'W01', curtainType: 'fabric' }),
  newCaseWindow({ id: 'w2', code: 'W02', curtainType: 'roller' }),
];

const line = (libraryItemId: string, windowId: string | null, fields: Partial<QuoteItem> = {}) =>
  newQuoteItem({
    libraryItemId,
    windowId,
    name: libraryItemId,
    unit: '才',
    quantity: 12,
    ...fields,
  });

const signed = (items: QuoteItem[], status: Quote['status'] = 'accepted') => [
  testQuote('C', 1, { status, items }),
];

const quoteLines = [
  line('roller', 'w2'),
  line('rail', 'w1', { unit: '尺', quantity: 8 }),
  line('cloth', 'w1', { unit: '才' }),
  newQuoteItem({ windowId: 'w1', name: '安裝費' }),
  line('removed-from-library', 'w1'),
];

const ids = (lines: readonly { item: OrderLibraryItem }[]) => lines.map((one) => one.item.id);

describe('proposing order lines from the signed quote', () => {
  test('only a signed quote counts', () => {
    expect(hasSignedQuote({ quotes: signed(quoteLines, 'sent') })).toBe(false);
    expect(hasSignedQuote({ quotes: signed(quoteLines) })).toBe(true);
    const found = proposeFromQuote(
      { windowOrderItems: [], quotes: signed(quoteLines, 'sent') },
      library,
      false,
    );
    expect(found.proposals).toEqual([]);
  });

  test('curtain work fills the derived line of the same window and type, once', () => {
    const lines = expandOrderItems(windows);
    const found = proposeFromQuote(
      { windowOrderItems: lines, quotes: signed(quoteLines) },
      library,
      true,
    );
    expect(ids(found.proposals)).toEqual(['roller', 'rail', 'cloth']);
    const applied = applyProposals(lines, found.proposals);
    expect(applied.map((one) => one.id)).toEqual(lines.map((one) => one.id));
    const byType = (type: WindowOrderItem['type'], windowId: string) =>
      applied.find((one) => one.type === type && one.windowId === windowId);
    expect(byType('system', 'w2')).toMatchObject({
      libraryItemId: 'roller',
      productCode: 'R711',
      unit: '才',
      quantity: 12,
    });
    expect(byType('track', 'w1')).toMatchObject({
      libraryItemId: 'rail',
      supplierName: '東隆',
      quantity: 8,
    });
    // The quote counted 才, the fabric is ordered in 碼: the amount is left to be filled in.
    expect(byType('fabric', 'w1')).toMatchObject({
      libraryItemId: 'cloth',
      unit: '碼',
      quantity: null,
    });
    // The filled lines are the ones a later window edit keeps.
    expect(reconcileOrderItems(windows, applied)).toEqual(applied);

    const again = proposeFromQuote(
      { windowOrderItems: applied, quotes: signed(quoteLines) },
      library,
      true,
    );
    expect(again.proposals).toEqual([]);
  });

  test('a curtain line that already has a product is left alone', () => {
    const lines = expandOrderItems(windows).map((one) =>
      one.type === 'track' ? { ...one, productCode: 'T-9', quantity: 3 } : one,
    );
    const found = proposeFromQuote(
      { windowOrderItems: lines, quotes: signed(quoteLines) },
      library,
      true,
    );
    expect(ids(found.proposals)).toEqual(['roller', 'cloth']);
    const applied = applyProposals(lines, found.proposals);
    expect(applied.find((one) => one.type === 'track')).toEqual(
      lines.find((one) => one.type === 'track'),
    );
  });

  test('curtain quote lines without a window or a line of their type are counted, not proposed', () => {
    const found = proposeFromQuote(
      {
        windowOrderItems: expandOrderItems(windows),
        quotes: signed([line('roller', null), line('roller', 'w1'), line('roller', 'w2')]),
      },
      library,
      true,
    );
    expect(found.proposals.map((one) => one.windowId)).toEqual(['w2']);
    expect(found.unmatched).toBe(2);
  });

  test('generic work adds new lines, skipping the same item on the same window', () => {
    const existing = { ...expandOrderItems(windows)[0], libraryItemId: 'rail' } as WindowOrderItem;
    const quotes = signed([...quoteLines, line('roller', 'w2')]);
    const found = proposeFromQuote({ windowOrderItems: [existing], quotes }, library, false);
    expect(ids(found.proposals)).toEqual(['roller', 'cloth']);
    const applied = applyProposals([existing], found.proposals);
    expect(applied[0]).toBe(existing);
    expect(applied.slice(1)).toMatchObject([
      { windowId: 'w2', type: 'system', label: 'roller', libraryItemId: 'roller', quantity: 12 },
      { windowId: 'w1', type: 'fabric', label: 'cloth', libraryItemId: 'cloth', quantity: null },
    ]);
    const again = proposeFromQuote({ windowOrderItems: applied, quotes }, library, false);
    expect(again.proposals).toEqual([]);
  });
});
