import { describe, expect, test } from 'vitest';
import shippedText from '../assets/catalogue.json?raw';
import { checkCatalogue } from './catalogue-check';
import { syntheticCatalogue } from './synthetic-catalogue';

type Row = Record<string, unknown>;

// The file as it is shipped, not as the bundler's JSON import reshapes it.
const shipped: unknown = JSON.parse(shippedText);

function row(
  id: string,
  brand: string,
  series: string,
  productCode: string,
  colorCode: string,
  publicListPrice: number | null,
  sourceRow: number,
): Row {
  return {
    id,
    brand,
    series,
    productCode,
    colorCode,
    publicListPrice,
    priceUnit: publicListPrice === null ? null : '才',
    sourceNotes: [],
    sourceWorkbook: '窗材品項資料庫_簡易版_v4.xlsx',
    sourceRow,
  };
}

// Four valid rows to break one promise at a time, whatever the shipped file holds.
const sample: Row[] = [
  row(
    'material-d296ae543c5bb34928e2bbca',
    '海星',
    '實木百葉／素面35mm',
    'MM35',
    'MM35-51',
    null,
    2,
  ),
  row('material-8c63c76a37f03bac3a7345d8', 'APEX', '捲簾／遮光系列', 'R711', 'R711', 160, 16),
  row('material-bdd7978fc91394aa48c19359', 'APEX', '柔絲百葉55mm', 'TR-501', 'TR-501', 300, 1210),
  row(
    'material-0910489a5953068bbbc3e2b5',
    'APEX',
    'UNI陽光捲簾／STYLE8810',
    'UR-P37',
    'UR-P37',
    173,
    1648,
  ),
];

function broken(change: (rows: Row[]) => void): Row[] {
  const rows = structuredClone(sample);
  change(rows);
  return rows;
}

const patched = (index: number, patch: Row) =>
  broken((rows) => {
    rows[index] = { ...rows[index], ...patch };
  });

describe('checkCatalogue', () => {
  test('the shipped catalogue holds every promise', () => {
    expect(checkCatalogue(shipped)).toEqual([]);
    expect(Array.isArray(shipped) && shipped.length).toBeGreaterThan(0);
  });

  test('the sample rows and a catalogue of the full published size pass', () => {
    expect(checkCatalogue(sample)).toEqual([]);
    expect(checkCatalogue(syntheticCatalogue())).toEqual([]);
  });

  test.each<[string, number, Row, string]>([
    ['an upper-case id', 1, { id: 'material-8C63C76A37F03BAC3A7345D8' }, 'row 2: id is not'],
    ['a short id', 1, { id: 'material-8c63' }, 'row 2: id is not'],
    ['a repeated id', 2, { id: sample[0]?.id }, 'row 3: id repeats row 1'],
    [
      'a repeated product',
      3,
      { series: '捲簾／遮光系列', productCode: 'R711', colorCode: 'R711' },
      'row 4: brand, series, productCode and colorCode repeat row 2',
    ],
    ['an extra key', 0, { active: true }, 'row 1: keys are not the ten catalogue keys in order'],
    ['an empty brand', 0, { brand: '' }, 'row 1: brand is not'],
    ['an empty product code', 1, { productCode: '' }, 'row 2: productCode is not a non-empty'],
    ['an empty colour code', 1, { colorCode: '' }, 'row 2: colorCode is not a non-empty'],
    ['a colour code of another product', 0, { colorCode: '51' }, 'row 1: colorCode does not begin'],
    ['a price without a unit', 1, { priceUnit: null }, 'row 2: priceUnit of a priced row'],
    ['a price in another unit', 1, { priceUnit: '碼' }, 'row 2: priceUnit of a priced row'],
    ['a unit without a price', 0, { priceUnit: '才' }, 'row 1: priceUnit is set without a price'],
    ['a fractional price', 1, { publicListPrice: 160.5 }, 'row 2: publicListPrice is neither'],
    ['a price as text', 1, { publicListPrice: '160' }, 'row 2: publicListPrice is neither'],
    ['a price below the range', 1, { publicListPrice: 69 }, 'row 2: publicListPrice 69 is outside'],
    [
      'a price above the range',
      1,
      { publicListPrice: 541 },
      'row 2: publicListPrice 541 is outside',
    ],
    ['two source notes', 1, { sourceNotes: ['a', 'b'] }, 'row 2: sourceNotes is not'],
    ['another workbook', 1, { sourceWorkbook: 'v5.xlsx' }, 'row 2: sourceWorkbook is not'],
    ['a descending source row', 2, { sourceRow: 15 }, 'row 3: sourceRow does not ascend'],
    ['a repeated source row', 2, { sourceRow: 16 }, 'row 3: sourceRow does not ascend'],
    ['a source row before the first', 0, { sourceRow: 1 }, 'row 1: sourceRow is outside 2–1648'],
    ['a fractional source row', 1, { sourceRow: 16.5 }, 'row 2: sourceRow is not an integer'],
  ])('reports %s, and only that', (_, index, patch, problem) => {
    expect(checkCatalogue(patched(index, patch))).toEqual([expect.stringContaining(problem)]);
  });

  test('reports keys out of order', () => {
    const rows = broken((list) => {
      const { id, ...rest } = list[0] ?? {};
      list[0] = { ...rest, id };
    });
    expect(checkCatalogue(rows)).toEqual([expect.stringMatching(/^row 1: keys are not/)]);
  });

  test('reports a missing key, and what its absence breaks', () => {
    const rows = broken((list) => {
      delete list[2]?.sourceNotes;
    });
    expect(checkCatalogue(rows)).toEqual([
      expect.stringMatching(/^row 3: keys are not/),
      expect.stringMatching(/^row 3: sourceNotes is not/),
    ]);
  });

  test('reports a row that is not an object', () => {
    const rows = broken((list) => {
      list[1] = ['R711'] as unknown as Row;
    });
    expect(checkCatalogue(rows)).toEqual(['row 2: not an object']);
  });

  test.each([{}, null, 'rows'])('reports a catalogue that is not a list (%o)', (rows) => {
    expect(checkCatalogue(rows)).toEqual(['the catalogue is not a list']);
  });
});
