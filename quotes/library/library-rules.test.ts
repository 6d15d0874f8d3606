import { describe, expect, test } from 'vitest';
import { catalogueStamp, catalogueToLibraryItem, mergeCatalogue } from '../../core/catalogue';
import { catalogueRows } from '../../core/catalogue-data';
import type { OrderLibraryItem } from '../../core/records';
import {
  editableLibraryCopy,
  editorTitle,
  hasProductName,
  indexLibrary,
  type LibraryFilter,
  libraryItemToSave,
  libraryQuery,
  listLibrary,
  newLibraryItem,
  orPending,
  pageOf,
  priceFromText,
  priceText,
  tablePriceText,
  trimmedOrPending,
} from './library-rules';

function item(fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem {
  return {
    id: fields.productName ?? 'item',
    type: 'fabric',
    supplierName: '',
    brand: '',
    series: '',
    productName: '遮光布',
    productCode: '',
    colorCode: '',
    unit: '',
    orderSpec: '',
    note: '',
    active: true,
    createdAt: '2026-09-01T02:00:00.000Z',
    updatedAt: '2026-09-01T02:00:00.000Z',
    ...fields,
  };
}

const everything: LibraryFilter = { searchText: '', category: 'all', showInactive: true };

const names = (items: readonly OrderLibraryItem[]) => items.map((entry) => entry.productName);

describe('libraryQuery', () => {
  test.each([
    ['Ｒ７１１', 'r711'],
    ['  ＡＰＥＸ　', 'apex'],
    ['ｍｍ３５－５１', 'mm35-51'],
    ['遮光', '遮光'],
    ['\u3000 ', ''],
  ])('"%s" searches for "%s"', (typed, query) => {
    expect(libraryQuery(typed)).toBe(query);
  });
});

describe('listLibrary', () => {
  test.each([
    ['捲簾／遮光系列', '捲簾/遮光'],
    ['捲簾/遮光系列', '捲簾／遮光'],
    ['ＵＮＩ陽光捲簾', 'uni陽光'],
  ])('the series %j is found by %j', (series, query) => {
    const index = indexLibrary([item({ id: 'other' }), item({ id: 'found', series })]);
    const listed = listLibrary(index, { ...everything, searchText: query });
    expect(listed.map((entry) => entry.id)).toEqual(['found']);
  });

  test.each([
    ['supplierName', '大明'],
    ['brand', 'apex'],
    ['series', '遮光系列'],
    ['productName', '蛇形'],
    ['productCode', 'r711'],
    ['colorCode', '-05'],
    ['orderSpec', '2倍'],
  ] as const)('finds an item by its %s', (field, query) => {
    const found = item({ id: 'found', [field]: `x ${query.toUpperCase()} y` });
    const index = indexLibrary([item({ id: 'other' }), found]);
    const listed = listLibrary(index, { ...everything, searchText: query });
    expect(listed.map((entry) => entry.id)).toEqual(['found']);
  });

  test.each([
    ['note', '內部'],
    ['unit', '碼'],
  ] as const)('does not search the %s', (field, query) => {
    const index = indexLibrary([item({ [field]: query })]);
    expect(listLibrary(index, { ...everything, searchText: query })).toEqual([]);
  });

  test('a code typed in full width finds the half-width code', () => {
    const index = indexLibrary([item({ productName: 'r', productCode: 'R711' })]);
    expect(names(listLibrary(index, { ...everything, searchText: 'Ｒ７１１ ' }))).toEqual(['r']);
  });

  test('a field missing from a hand-edited entry reads as empty', () => {
    const { brand: _, ...handEdited } = item({ productName: '舊品項' });
    const index = indexLibrary([handEdited as OrderLibraryItem]);
    expect(names(listLibrary(index, { ...everything, searchText: '舊' }))).toEqual(['舊品項']);
  });

  test.each([
    { filter: {}, shown: ['布', '停用布', '軌道'] },
    { filter: { showInactive: false }, shown: ['布', '軌道'] },
    { filter: { category: 'track' }, shown: ['軌道'] },
    { filter: { category: 'motor' }, shown: [] },
    { filter: { category: 'fabric', showInactive: false }, shown: ['布'] },
  ] as const)('$filter lists $shown', ({ filter, shown }) => {
    const index = indexLibrary([
      item({ productName: '軌道', type: 'track' }),
      item({ productName: '停用布', active: false, supplierName: 'b' }),
      item({ productName: '布', supplierName: 'a' }),
    ]);
    expect(names(listLibrary(index, { ...everything, ...filter }))).toEqual(shown);
  });

  test('sorts by type value, supplier, brand, series and name in Traditional Chinese order', () => {
    const index = indexLibrary([
      item({ productName: '軌道', type: 'track' }),
      item({ productName: '馬達', type: 'motor' }),
      item({ productName: '王牌', supplierName: '王' }),
      item({ productName: '一號', supplierName: '一' }),
      item({ productName: '丁字', supplierName: '丁' }),
      item({ productName: '乙', supplierName: '一', brand: 'B' }),
      item({ productName: '甲', supplierName: '一', brand: 'A' }),
    ]);
    expect(names(listLibrary(index, everything))).toEqual([
      '一號',
      '甲',
      '乙',
      '丁字',
      '王牌',
      '馬達',
      '軌道',
    ]);
  });
});

describe('pageOf', () => {
  const list = Array.from({ length: 120 }, (_, i) => item({ productName: `n${i}` }));

  test.each([
    { chosen: 1, page: 1, from: 0, to: 50 },
    { chosen: 2, page: 2, from: 50, to: 100 },
    { chosen: 3, page: 3, from: 100, to: 120 },
    { chosen: 7, page: 3, from: 100, to: 120 },
  ])(
    'page $chosen of 120 items shows page $page: items $from to $to',
    ({ chosen, page, from, to }) => {
      const shown = pageOf(list, chosen);
      expect([shown.page, shown.pages]).toEqual([page, 3]);
      expect(shown.items).toEqual(list.slice(from, to));
    },
  );

  test.each([
    [0, 1],
    [50, 1],
    [51, 2],
  ])('%i items make %i page(s)', (count, pages) => {
    expect(pageOf(list.slice(0, count), 1)).toMatchObject({ page: 1, pages });
  });
});

describe('a new item', () => {
  test('is a fabric in use, with no list price fields at all', () => {
    const made = newLibraryItem('2026-09-19T02:00:00.000Z');
    expect(made).toEqual({
      id: expect.any(String),
      type: 'fabric',
      supplierName: '',
      brand: '',
      series: '',
      productName: '',
      productCode: '',
      colorCode: '',
      unit: '',
      orderSpec: '',
      note: '',
      active: true,
      createdAt: '2026-09-19T02:00:00.000Z',
      updatedAt: '2026-09-19T02:00:00.000Z',
    });
    expect(newLibraryItem().id).not.toBe(made.id);
    expect(editorTitle(made)).toBe('新增下單品項');
  });
});

describe('the editor', () => {
  test('a catalogue row is edited on a copy that keeps its id and fixed stamps', () => {
    const row = catalogueRows.find((entry) => entry.productCode === 'R711');
    // The merged rows are shared and frozen; editing must not need to change them.
    const r711 = mergeCatalogue([], catalogueRows).find((entry) => entry.id === row?.id);
    if (!row || !r711) throw new Error('the shipped catalogue lacks R711');
    const copy = editableLibraryCopy(r711);
    copy.publicListPrice = 175;
    expect(r711.publicListPrice).toBe(160);
    expect(libraryItemToSave(copy)).toEqual({
      ...catalogueToLibraryItem(row),
      publicListPrice: 175,
    });
    expect([copy.id, copy.createdAt]).toEqual([r711.id, catalogueStamp]);
    expect(editorTitle(copy)).toBe('編輯下單品項');
  });

  test('fills missing texts but adds no price fields', () => {
    const { orderSpec: _, note: __, ...handEdited } = item();
    const copy = editableLibraryCopy(handEdited as OrderLibraryItem);
    expect([copy.orderSpec, copy.note]).toEqual(['', '']);
    expect('publicListPrice' in copy || 'publicListPriceUnit' in copy).toBe(false);
  });

  test.each([
    [' 遮光布 ', true],
    ['\u3000', false],
    ['  ', false],
    ['', false],
  ])('product name "%s" can be saved: %s', (productName, canSave) => {
    expect(hasProductName(item({ productName }))).toBe(canSave);
  });

  test('saving trims the product name and supplier only', () => {
    const draft = item({
      productName: ' 遮光布 ',
      supplierName: ' 大明 ',
      brand: ' A ',
      note: ' n ',
    });
    expect(libraryItemToSave(draft)).toEqual({
      ...draft,
      productName: '遮光布',
      supplierName: '大明',
    });
  });

  test.each([
    ['', null],
    ['  ', null],
    ['160', 160],
    ['12.5', 12.5],
    ['-5', -5],
    ['0', 0],
  ])('price field "%s" stores %s', (text, price) => {
    expect(priceFromText(text)).toBe(price);
  });

  test.each([
    [{ publicListPrice: 160 }, '160'],
    [{ publicListPrice: 0 }, '0'],
    [{ publicListPrice: null }, ''],
    [{}, ''],
  ])('%o shows "%s" in the price field', (fields, text) => {
    expect(priceText(item(fields))).toBe(text);
  });
});

describe('table texts', () => {
  test.each([
    [{ publicListPrice: 160, publicListPriceUnit: '才' }, '160 元／才'],
    [{ publicListPrice: 160, publicListPriceUnit: '' }, '160 元／待補'],
    [{ publicListPrice: null, publicListPriceUnit: '才' }, '待補'],
    [{}, '待補'],
  ])('price of %o reads %s', (fields, text) => {
    expect(tablePriceText(item(fields))).toBe(text);
  });

  test.each([
    [' 大明 ', '大明', ' 大明 '],
    ['  ', '待補', '  '],
    ['', '待補', '待補'],
    [undefined, '待補', '待補'],
  ])('"%s" reads "%s" trimmed and "%s" as entered', (text, trimmed, asEntered) => {
    expect([trimmedOrPending(text), orPending(text)]).toEqual([trimmed, asEntered]);
  });
});
