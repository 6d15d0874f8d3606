import { describe, expect, test } from 'vitest';
import shippedText from '../assets/catalogue.json?raw';
import { checkCatalogue, originalWorkbook, problemReport } from './catalogue-check';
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

  test('the sample rows and a catalogue of the full published size pass, with or without the original workbook rules', () => {
    for (const rules of [{}, originalWorkbook]) {
      expect(checkCatalogue(sample, rules)).toEqual([]);
      expect(checkCatalogue(syntheticCatalogue(), rules)).toEqual([]);
    }
  });

  test('a catalogue of another workbook, with its own prices, units and rows, passes the general rules', () => {
    const rows = sample.map((row, index) => ({
      ...row,
      publicListPrice: row.publicListPrice === null ? null : 1250.5 + index,
      priceUnit: row.publicListPrice === null ? null : '碼',
      sourceWorkbook: '2027 價目表.csv',
      sourceRow: index + 1,
    }));
    expect(checkCatalogue(rows)).toEqual([]);
    expect(checkCatalogue([])).toEqual([]);
  });

  // Each problem line names the position in the file and the workbook row it came from.
  test.each<[string, number, Row, string]>([
    [
      'an upper-case id',
      1,
      { id: 'material-8C63C76A37F03BAC3A7345D8' },
      'row 2 (sourceRow 16): id is not',
    ],
    ['a short id', 1, { id: 'material-8c63' }, 'row 2 (sourceRow 16): id is not'],
    [
      'a repeated id',
      2,
      { id: sample[0]?.id },
      'row 3 (sourceRow 1210): id repeats row 1 (sourceRow 2)',
    ],
    [
      'a repeated product',
      3,
      { series: '捲簾／遮光系列', productCode: 'R711', colorCode: 'R711' },
      'row 4 (sourceRow 1648): brand, series, productCode and colorCode repeat row 2 (sourceRow 16)',
    ],
    [
      'an extra key',
      0,
      { active: true },
      'row 1 (sourceRow 2): keys are not the ten catalogue keys',
    ],
    ['an empty brand', 0, { brand: '' }, 'row 1 (sourceRow 2): brand is not'],
    ['a series that is not text', 0, { series: 7 }, 'row 1 (sourceRow 2): series is not a text'],
    ['an empty product code', 1, { productCode: '' }, 'productCode is not a non-empty'],
    ['an empty colour code', 1, { colorCode: '' }, 'colorCode is not a non-empty'],
    ['a colour code of another product', 0, { colorCode: '51' }, 'colorCode does not begin'],
    ['a price without a unit', 1, { priceUnit: null }, 'priceUnit of a priced row is not a text'],
    ['a price with an empty unit', 1, { priceUnit: '' }, 'priceUnit of a priced row is not a text'],
    ['a unit without a price', 0, { priceUnit: '才' }, 'priceUnit is set without a price'],
    ['a price as text', 1, { publicListPrice: '160' }, 'publicListPrice is neither'],
    ['a negative price', 1, { publicListPrice: -1 }, 'publicListPrice is neither'],
    [
      'a price that is not a number',
      1,
      { publicListPrice: Number.NaN },
      'publicListPrice is neither',
    ],
    [
      'an endless price',
      1,
      { publicListPrice: Number.POSITIVE_INFINITY },
      'publicListPrice is neither',
    ],
    ['two source notes', 1, { sourceNotes: ['a', 'b'] }, 'sourceNotes is not'],
    ['an empty workbook name', 1, { sourceWorkbook: '' }, 'sourceWorkbook is not a non-empty'],
    [
      'a descending source row',
      2,
      { sourceRow: 15 },
      'row 3 (sourceRow 15): sourceRow does not ascend',
    ],
    ['a repeated source row', 2, { sourceRow: 16 }, 'sourceRow does not ascend'],
    [
      'a source row of 0',
      0,
      { sourceRow: 0 },
      'row 1 (sourceRow 0): sourceRow is not a whole number',
    ],
    ['a fractional source row', 1, { sourceRow: 16.5 }, 'sourceRow is not a whole number'],
    ['a source row as text', 1, { sourceRow: '16' }, 'row 2 (no sourceRow): sourceRow is not'],
  ])('reports %s, and only that, under any rules', (_, index, patch, problem) => {
    for (const rules of [{}, originalWorkbook]) {
      expect(checkCatalogue(patched(index, patch), rules)).toEqual([
        expect.stringContaining(problem),
      ]);
    }
  });

  // Promises of the original supplier file alone: another workbook may break them.
  test.each<[string, number, Row, string]>([
    [
      'a fractional price',
      1,
      { publicListPrice: 160.5 },
      'row 2 (sourceRow 16): publicListPrice 160.5 is not a whole',
    ],
    ['a price below the range', 1, { publicListPrice: 69 }, 'publicListPrice 69 is outside 70–540'],
    [
      'a price above the range',
      1,
      { publicListPrice: 541 },
      'publicListPrice 541 is outside 70–540',
    ],
    ['a price in another unit', 1, { priceUnit: '碼' }, 'priceUnit of a priced row is not "才"'],
    [
      'another workbook',
      1,
      { sourceWorkbook: 'v5.xlsx' },
      'sourceWorkbook is not "窗材品項資料庫_簡易版_v4.xlsx"',
    ],
    [
      'a source row before the first',
      0,
      { sourceRow: 1 },
      'row 1 (sourceRow 1): sourceRow is outside 2–1648',
    ],
    ['a source row after the last', 3, { sourceRow: 1649 }, 'sourceRow is outside 2–1648'],
  ])('reports %s only under the original workbook rules', (_, index, patch, problem) => {
    const rows = patched(index, patch);
    expect(checkCatalogue(rows)).toEqual([]);
    expect(checkCatalogue(rows, originalWorkbook)).toEqual([expect.stringContaining(problem)]);
  });

  test('reports keys out of order', () => {
    const rows = broken((list) => {
      const { id, ...rest } = list[0] ?? {};
      list[0] = { ...rest, id };
    });
    expect(checkCatalogue(rows)).toEqual([
      expect.stringMatching(/^row 1 \(sourceRow 2\): keys are not/),
    ]);
  });

  test('reports a missing key, and what its absence breaks', () => {
    const rows = broken((list) => {
      delete list[2]?.sourceNotes;
    });
    expect(checkCatalogue(rows)).toEqual([
      expect.stringMatching(/^row 3 \(sourceRow 1210\): keys are not/),
      expect.stringMatching(/^row 3 \(sourceRow 1210\): sourceNotes is not/),
    ]);
  });

  test('reports a row that is not an object', () => {
    const rows = broken((list) => {
      list[1] = ['R711'] as unknown as Row;
    });
    expect(checkCatalogue(rows)).toEqual(['row 2 (no sourceRow): not an object']);
  });

  test.each([{}, null, 'rows'])('reports a catalogue that is not a list (%o)', (rows) => {
    expect(checkCatalogue(rows)).toEqual(['the catalogue is not a list']);
  });
});

describe('problemReport', () => {
  const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i + 1}`);

  test.each([
    [0, 20, []],
    [20, 20, lines(20)],
    [21, 20, [...lines(20), '… and 1 more']],
    [45, 3, [...lines(3), '… and 42 more']],
  ])('%i lines capped at %i', (count, limit, expected) => {
    expect(problemReport(lines(count), limit)).toEqual(expected);
  });
});
