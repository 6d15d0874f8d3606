import { describe, expect, test } from 'vitest';
import {
  type CatalogueItem,
  catalogueToLibraryItem,
  mergeCatalogue,
  orderLibraryFor,
} from './catalogue';
import { catalogueRows } from './catalogue-data';
import type { OrderLibraryItem, Settings } from './records';

const r711: CatalogueItem = {
  id: 'material-8c63c76a37f03bac3a7345d8',
  brand: 'APEX',
  series: '捲簾／遮光系列',
  productCode: 'R711',
  colorCode: 'R711',
  publicListPrice: 160,
  priceUnit: '才',
  sourceNotes: ['來源：Apex捲簾目錄.pdf，PDF第3頁。'],
  sourceWorkbook: '窗材品項資料庫_簡易版_v4.xlsx',
  sourceRow: 16,
};

const unpriced: CatalogueItem = {
  ...r711,
  id: 'material-d296ae543c5bb34928e2bbca',
  brand: '海星',
  series: '實木百葉／素面35mm',
  productCode: 'MM35',
  colorCode: 'MM35-51',
  publicListPrice: null,
  priceUnit: null,
  sourceNotes: [],
  sourceRow: 2,
};

function stored(fields: Partial<OrderLibraryItem>): OrderLibraryItem {
  return {
    ...catalogueToLibraryItem(r711),
    id: 'hand-made',
    type: 'fabric',
    productName: '手填品項',
    createdAt: '2026-09-01T00:00:00.000Z',
    updatedAt: '2026-09-01T00:00:00.000Z',
    ...fields,
  };
}

describe('catalogueToLibraryItem', () => {
  test('sets every field of a priced row', () => {
    expect(catalogueToLibraryItem(r711)).toEqual({
      id: 'material-8c63c76a37f03bac3a7345d8',
      type: 'system',
      supplierName: '',
      brand: 'APEX',
      series: '捲簾／遮光系列',
      productName: '捲簾／遮光系列 R711',
      productCode: 'R711',
      colorCode: 'R711',
      unit: '才',
      orderSpec: '捲簾／遮光系列',
      note: '來源：Apex捲簾目錄.pdf，PDF第3頁。\n窗材品項資料庫_簡易版_v4.xlsx，第 16 列',
      publicListPrice: 160,
      publicListPriceUnit: '才',
      active: true,
      createdAt: '2026-10-04T00:00:00.000Z',
      updatedAt: '2026-10-04T00:00:00.000Z',
    });
  });

  test('a row without price or note gets empty units, a null price and only the source line', () => {
    expect(catalogueToLibraryItem(unpriced)).toMatchObject({
      unit: '',
      publicListPrice: null,
      publicListPriceUnit: '',
      note: '窗材品項資料庫_簡易版_v4.xlsx，第 2 列',
    });
  });
});

describe('mergeCatalogue', () => {
  const catalogue = [unpriced, r711];
  const mergedIds = (items: OrderLibraryItem[]) => items.map((item) => item.id);

  test('an empty library gets every row, in packaged order', () => {
    expect(mergedIds(mergeCatalogue([], catalogue))).toEqual([unpriced.id, r711.id]);
  });

  test('stored items come first, in stored order', () => {
    const items = [stored({ id: 'b', productCode: 'X2' }), stored({ id: 'a', productCode: 'X1' })];
    expect(mergedIds(mergeCatalogue(items, catalogue))).toEqual(['b', 'a', unpriced.id, r711.id]);
  });

  test('a stored copy with the catalogue id replaces the row', () => {
    const copy = stored({ id: r711.id, publicListPrice: 170, productCode: 'changed' });
    const merged = mergeCatalogue([copy], catalogue);
    expect(mergedIds(merged)).toEqual([r711.id, unpriced.id]);
    expect(merged[0]?.publicListPrice).toBe(170);
  });

  test.each([
    { fields: {}, isHidden: true, why: 'the same four texts' },
    { fields: { brand: 'APEX ' }, isHidden: false, why: 'a trailing space in the brand' },
    { fields: { colorCode: 'R711 ' }, isHidden: false, why: 'a trailing space in the colour code' },
    { fields: { productCode: 'r711' }, isHidden: false, why: 'another case' },
    { fields: { productCode: 'Ｒ711' }, isHidden: false, why: 'a full-width letter' },
    {
      fields: { series: '捲簾', productCode: '遮光系列／R711' },
      isHidden: false,
      why: 'texts split differently',
    },
  ])('a hand-made item with $why hides the row: $isHidden', ({ fields, isHidden }) => {
    const merged = mergeCatalogue([stored(fields)], catalogue);
    expect(mergedIds(merged).includes(r711.id)).toBe(!isHidden);
    expect(merged).toHaveLength(isHidden ? 2 : 3);
  });

  test('leaves its inputs untouched', () => {
    const items = [stored({})];
    mergeCatalogue(items, catalogue);
    expect(items).toHaveLength(1);
  });
});

describe('orderLibraryFor', () => {
  const items = [stored({})];

  test.each([
    { industry: 'curtain', length: 2 },
    { industry: '', length: 2 },
    { industry: undefined, length: 2 },
    { industry: 'generic', length: 1 },
  ])('trade "$industry" gives $length items', ({ industry, length }) => {
    const library = orderLibraryFor({ industry } as Settings, items, [unpriced, r711]);
    expect(library.map((item) => item.id).slice(0, 1)).toEqual(['hand-made']);
    expect(library).toHaveLength(length);
  });

  test('a folder without settings has an empty library', () => {
    expect(orderLibraryFor(null, items, [unpriced])).toEqual([]);
  });
});

describe('shipped catalogue', () => {
  test.each([
    ['material-d296ae543c5bb34928e2bbca', '海星', 'MM35', 'MM35-51', null, 2],
    ['material-8c63c76a37f03bac3a7345d8', 'APEX', 'R711', 'R711', 160, 16],
    ['material-bdd7978fc91394aa48c19359', 'APEX', 'TR-501', 'TR-501', 300, 1210],
    ['material-0910489a5953068bbbc3e2b5', 'APEX', 'UR-P37', 'UR-P37', 173, 1648],
  ])('holds %s', (id, brand, productCode, colorCode, publicListPrice, sourceRow) => {
    expect(catalogueRows.find((row) => row.id === id)).toMatchObject({
      brand,
      productCode,
      colorCode,
      publicListPrice,
      sourceRow,
    });
  });

  test('every shipped row joins an empty library', () => {
    expect(mergeCatalogue([], catalogueRows)).toHaveLength(catalogueRows.length);
  });
});
