import { describe, expect, test } from 'vitest';
import { mergeCatalogue } from '../core/catalogue';
import {
  blockCaption,
  brandGroups,
  brandKey,
  categoryOf,
  chipHint,
  chipLabel,
  groupInOrder,
  listPriceText,
  priceSummary,
  splitSeries,
} from './catalogue-groups';
import type { OrderLibraryItem } from './order-library';
import { syntheticCatalogue, syntheticSections } from './synthetic-catalogue';

function item(fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem {
  return {
    id: 'i',
    type: 'system',
    supplierName: '',
    brand: 'APEX',
    series: '捲簾／遮光系列',
    productName: '捲簾／遮光系列 R711',
    productCode: 'R711',
    colorCode: 'R711',
    unit: '才',
    orderSpec: '',
    note: '',
    publicListPrice: 160,
    publicListPriceUnit: '才',
    active: true,
    createdAt: '2026-10-04T00:00:00.000Z',
    updatedAt: '2026-10-04T00:00:00.000Z',
    ...fields,
  };
}

const priced = (publicListPrice: number | null, publicListPriceUnit = '才') =>
  item({ publicListPrice, publicListPriceUnit });

describe('brandKey', () => {
  test.each([
    ['APEX', 'APEX'],
    ['  海星\u3000', '海星'],
    ['', '未填品牌'],
    [' \t ', '未填品牌'],
  ])('brand "%s" groups under %s', (brand, key) => {
    expect(brandKey(item({ brand }))).toBe(key);
  });
});

describe('splitSeries and categoryOf', () => {
  test.each([
    ['捲簾／遮光系列', '捲簾', '遮光系列'],
    [
      '風琴簾38mm／半透光防水防油防汙／單繩單軸標準型',
      '風琴簾38mm',
      '半透光防水防油防汙／單繩單軸標準型',
    ],
    ['柔絲百葉55mm', '柔絲百葉55mm', ''],
    ['a／／b', 'a', 'b'],
    [' 捲簾 ／ 遮光 ', '捲簾', '遮光'],
    ['', '後備', ''],
    ['／ ／', '後備', ''],
    ['捲簾/遮光', '捲簾/遮光', ''],
  ])('"%s" has category %s and line "%s"', (series, category, line) => {
    expect(splitSeries(item({ series }), '後備')).toEqual({ category, line });
  });

  test.each([
    ['track', '軌道'],
    ['fabric', '布料'],
    ['sewing', '車縫'],
    ['system', '系統簾'],
    ['motor', '馬達'],
  ] as const)('a blank series of type %s falls back to %s', (type, label) => {
    expect(categoryOf(item({ type, series: ' ' }))).toBe(label);
  });

  test('a series wins over the type label', () => {
    expect(categoryOf(item({ type: 'motor', series: '捲簾／遮光系列' }))).toBe('捲簾');
  });
});

describe('groupInOrder', () => {
  test('keys in order of first occurrence, items in list order', () => {
    const groups = groupInOrder(['b1', 'a1', 'b2', 'c1', 'a2'], (text) => text.charAt(0));
    expect(groups).toEqual([
      { key: 'b', items: ['b1', 'b2'] },
      { key: 'a', items: ['a1', 'a2'] },
      { key: 'c', items: ['c1'] },
    ]);
  });

  test('an empty list has no groups', () => {
    expect(groupInOrder([], String)).toEqual([]);
  });
});

describe('brandGroups', () => {
  test('largest first; equal counts keep first-occurrence order', () => {
    const list = ['B', 'A', 'C', 'C', 'A', ' '].map((brand) => item({ brand }));
    expect(brandGroups(list).map((group) => [group.key, group.items.length])).toEqual([
      ['A', 2],
      ['C', 2],
      ['B', 1],
      ['未填品牌', 1],
    ]);
  });
});

describe('priceSummary', () => {
  test.each([
    { prices: [160, 160, null], summary: '160 元／才（部分待補）' },
    { prices: [250, 340, 300], summary: '250～340 元／才' },
    { prices: [1200, 1000], summary: '1000～1200 元／才' },
    { prices: [0], summary: '0 元／才' },
    { prices: [null, null], summary: null },
    { prices: [], summary: null },
  ])('$prices → $summary', ({ prices, summary }) => {
    expect(priceSummary(prices.map((price) => priced(price)))).toBe(summary);
  });

  test('distinct units in first-occurrence order, an empty one as 待補', () => {
    const items = [priced(100, '才'), priced(200, '碼'), priced(150, ''), priced(120, '才')];
    expect(priceSummary(items)).toBe('100～200 元／才／碼／待補');
  });

  test('the units of unpriced items do not count', () => {
    expect(priceSummary([priced(100, '才'), priced(null, '碼')])).toBe('100 元／才（部分待補）');
  });

  test('a missing price counts as none', () => {
    const { publicListPrice: _, ...handMade } = item();
    expect(priceSummary([handMade, priced(90)])).toBe('90 元／才（部分待補）');
  });

  test.each([
    [[priced(160), priced(200)], '2 個色號・牌價 160～200 元／才'],
    [[priced(null)], '1 個色號・牌價 待補'],
  ])('block caption %#', (items, caption) => {
    expect(blockCaption(items)).toBe(caption);
  });
});

describe('chipLabel', () => {
  test.each([
    { productCode: 'R711', colorCode: 'R711', label: 'R711' },
    { productCode: 'MM35', colorCode: 'MM35-51', label: 'MM35-51' },
    { productCode: 'TR-501', colorCode: '51', label: 'TR-501 51' },
    { productCode: '', colorCode: '51', label: '51' },
    { productCode: 'F-2', colorCode: '', label: 'F-2' },
    { productCode: '', colorCode: '', label: '遮光布' },
  ])('$productCode / $colorCode shows $label', ({ productCode, colorCode, label }) => {
    expect(chipLabel(item({ productCode, colorCode, productName: '遮光布' }))).toBe(label);
  });
});

describe('chip hint', () => {
  test.each([
    [{}, '160 元／才'],
    [{ publicListPrice: null }, '牌價待補'],
    [{ publicListPriceUnit: '', unit: '碼' }, '160 元／碼'],
    [{ publicListPriceUnit: '', unit: '' }, '160 元／待補'],
  ])('price text of %o is %s', (fields, text) => {
    expect(listPriceText(item(fields))).toBe(text);
  });

  test('names the product, colour and price', () => {
    expect(chipHint(item({ colorCode: '' }))).toBe('捲簾／遮光系列 R711｜色號 待補｜160 元／才');
  });
});

describe('a catalogue of the published shape', () => {
  const library = mergeCatalogue([], syntheticCatalogue());

  test('shows APEX first with 1,633 items and 海星 with 10', () => {
    expect(brandGroups(library).map((group) => [group.key, group.items.length])).toEqual([
      ['APEX', 1633],
      ['海星', 10],
    ]);
  });

  test('each brand has its categories in order, with their rows, lines and price ranges', () => {
    const seen = brandGroups(library).flatMap((brand) =>
      groupInOrder(brand.items, categoryOf).map((category) => ({
        brand: brand.key,
        category: category.key,
        rows: category.items.length,
        lines: groupInOrder(category.items, (entry) => splitSeries(entry, '').line).length,
        prices: priceSummary(category.items),
      })),
    );
    const expected = syntheticSections.map(({ brand, category, rows, lines, prices }) => ({
      brand,
      category,
      rows,
      lines,
      prices: prices ? `${prices[0]}～${prices[1]} 元／才` : null,
    }));
    const apexFirst = [...expected.slice(1), expected[0]];
    expect(seen).toEqual(apexFirst);
  });
});
