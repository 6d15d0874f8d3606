import { describe, expect, test } from 'vitest';
import { catalogueToLibraryItem, mergeCatalogue } from '../core/catalogue';
import { catalogueRows } from '../core/catalogue-data';
import type { OrderLibraryItem } from './order-library';
import { normaliseQuery, pickerCandidates, pickerNotice, searchPicker } from './picker-search';
import { syntheticCatalogue } from './synthetic-catalogue';

const shipped = catalogueRows.map(catalogueToLibraryItem);

const item = (fields: Partial<OrderLibraryItem>): OrderLibraryItem => ({
  ...(shipped[1] as OrderLibraryItem),
  ...fields,
});

// n items whose codes all hold "zz", numbered so they are easy to tell apart.
const matching = (n: number) =>
  Array.from({ length: n }, (_, i) =>
    item({ id: `zz-${i}`, productCode: `ZZ${String(i).padStart(2, '0')}`, colorCode: 'x' }),
  );

const codes = (items: readonly OrderLibraryItem[]) => items.map((one) => one.productCode);

describe('the query', () => {
  test.each<[string, string]>([
    ['ＵＲ－Ｐ３７', 'ur-p37'],
    ['  R711 ', 'r711'],
    ['捲簾／遮光', '捲簾/遮光'],
  ])('%j is looked for as %j', (typed, query) => {
    expect(normaliseQuery(typed)).toBe(query);
  });

  test.each<[string, string[]]>([
    ['ＵＲ－Ｐ３７', ['UR-P37']],
    ['r711', ['R711']],
    ['ｍｍ35-5', ['MM35']],
    ['捲簾／遮光系列', ['R711']],
    ['柔絲百葉55mm TR', ['TR-501']],
    ['海星', ['MM35']],
  ])('%j finds %j in the shipped catalogue', (typed, found) => {
    expect(codes(searchPicker(shipped, typed).rows)).toEqual(found);
  });

  test('matches the product name too, and never an inactive item', () => {
    const library = [
      item({ id: 'a', productName: '客製遮光捲簾', productCode: 'A1' }),
      item({ id: 'b', productName: '客製遮光捲簾', productCode: 'B1', active: false }),
    ];
    expect(codes(searchPicker(library, '客製').rows)).toEqual(['A1']);
  });
});

describe('the candidates', () => {
  test('are the active items, in Traditional Chinese collation of brand, series and codes', () => {
    const library = [
      item({ id: '1', brand: 'Bali', series: '捲簾', productCode: 'B1' }),
      item({ id: '2', brand: 'apex', series: '捲簾', productCode: 'A2' }),
      item({ id: '3', brand: 'apex', series: '捲簾', productCode: 'A1', active: false }),
      item({ id: '4', brand: 'apex', series: '捲簾', productCode: 'a1' }),
    ];
    // A plain code-unit sort would put "Bali" before "apex" and "A2" before "a1".
    expect(codes(pickerCandidates(library))).toEqual(['a1', 'A2', 'B1']);
  });

  test('follow a reloaded library', () => {
    const before = [item({ id: 'a', productCode: 'A1' })];
    expect(codes(pickerCandidates(before))).toEqual(['A1']);
    const after = [
      item({ id: 'a', productCode: 'A1', active: false }),
      item({ productCode: 'C3' }),
    ];
    expect(codes(pickerCandidates(after))).toEqual(['C3']);
    expect(codes(searchPicker(after, 'a1').rows)).toEqual([]);
  });
});

describe('the 30-row cut and the notice', () => {
  const reminder = '帶入型錄牌價後，請確認計價數量、基本才數與稅別。';

  test.each<[number, number, string]>([
    [31, 30, `符合 31 筆，顯示前30筆；可縮小搜尋。${reminder}`],
    [30, 30, `符合 30 筆。${reminder}`],
    [0, 0, `符合 0 筆。${reminder}`],
  ])('%d matches list %d rows', (n, shown, notice) => {
    const result = searchPicker([...matching(n), item({ productCode: 'Q1' })], 'ＺＺ');
    expect(result.count).toBe(n);
    expect(codes(result.rows)).toEqual(codes(matching(shown)));
    expect(pickerNotice(result)).toBe(notice);
  });

  test('without a query nothing is listed and the notice explains the browser', () => {
    const result = searchPicker(shipped, '　 ');
    expect(result.rows).toEqual([]);
    expect(pickerNotice(result)).toBe(`選品牌、類型後點色號即可帶入。${reminder}`);
  });

  test('searches a full catalogue merged with stored items', () => {
    const catalogue = syntheticCatalogue();
    const stored = catalogue.slice(0, 5).map((row) => ({
      ...catalogueToLibraryItem(row),
      productName: '本店常用',
    }));
    const library = mergeCatalogue(stored, catalogue);
    expect(searchPicker(library, '本店常用').count).toBe(5);
    // The synthetic codes S1-0 … S1-254 of the roller blinds: S1-1, S1-10…S1-19, S1-100…S1-199.
    const result = searchPicker(library, 'Ｓ１－１');
    expect(result.count).toBe(111);
    expect(result.rows).toHaveLength(30);
  });
});
