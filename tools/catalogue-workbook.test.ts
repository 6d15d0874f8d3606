// @vitest-environment node
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, describe, expect, test } from 'vitest';
import writeXlsxFile from 'write-excel-file/node';
import { checkCatalogue } from '../quotes/catalogue-check';
import { catalogueModuleCode } from './catalogue-plugin';
import { catalogueFromSheet, convertWorkbook, materialId, parseCsv } from './catalogue-workbook';

const dir = mkdtempSync(path.join(tmpdir(), 'vcm-workbook-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const header = '品牌,系列,型號,色號,牌價,單位,來源備註';

function csvFile(name: string, lines: string[], ending = '\n'): string {
  const file = path.join(dir, name);
  writeFileSync(file, lines.join(ending) + ending);
  return file;
}

const read = (file: string): unknown => JSON.parse(readFileSync(file, 'utf8'));

describe('parseCsv', () => {
  test.each<[string, string, string[][]]>([
    [
      'plain rows',
      'a,b\nc,d\n',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    [
      'no final line break',
      'a,b\nc,d',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    [
      'a byte order mark and CRLF',
      '\uFEFFa,b\r\nc,\r\n',
      [
        ['a', 'b'],
        ['c', ''],
      ],
    ],
    [
      'quoted commas, quotes and line breaks',
      '"x, y","say ""hi""","1\n2"\n',
      [['x, y', 'say "hi"', '1\n2']],
    ],
    ['a blank line', 'a\n\nb\n', [['a'], [''], ['b']]],
  ])('%s', (_, text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });

  test('refuses a quote that never closes', () => {
    expect(() => parseCsv('a,"b\nc\n')).toThrow(/quoted field is not closed/);
  });
});

describe('materialId', () => {
  // The derivation is part of the catalogue's promise: a changed formula would re-id every row.
  test('is the first 24 hex digits of the SHA-256 of the JSON of the four identifying texts', () => {
    const item = {
      brand: 'APEX',
      series: '捲簾／遮光系列',
      productCode: 'R711',
      colorCode: 'R711',
    };
    const digest = createHash('sha256')
      .update('["APEX","捲簾／遮光系列","R711","R711"]')
      .digest('hex');
    expect(materialId(item)).toBe(`material-${digest.slice(0, 24)}`);
    expect(materialId(item)).toMatch(/^material-[0-9a-f]{24}$/);
  });

  test.each([
    ['brand', { brand: 'apex' }],
    ['series', { series: '捲簾' }],
    ['product code', { productCode: 'R71' }],
    ['colour code', { colorCode: 'R711-1' }],
  ])('differs when the %s differs', (_, change) => {
    const item = {
      brand: 'APEX',
      series: '捲簾／遮光系列',
      productCode: 'R711',
      colorCode: 'R711',
    };
    expect(materialId({ ...item, ...change })).not.toBe(materialId(item));
  });
});

describe('catalogueFromSheet', () => {
  test('turns each data row into a catalogue row, numbered as in the sheet', () => {
    const sheet = parseCsv(
      [
        header,
        '海星,實木百葉／素面35mm,MM35,MM35-51,,,',
        '',
        ' APEX ,捲簾／遮光系列,R711,R711,"1,160",才,"來源：目錄.pdf，第2頁。牌價：160元／才"',
        'APEX,柔絲百葉55mm,501,501,300.5,碼,',
      ].join('\n'),
    );
    const { rows, problems } = catalogueFromSheet(sheet, '價目表.csv');
    expect(problems).toEqual([]);
    const fields = rows.map(({ id, ...rest }) => rest);
    expect(fields).toEqual([
      {
        brand: '海星',
        series: '實木百葉／素面35mm',
        productCode: 'MM35',
        colorCode: 'MM35-51',
        publicListPrice: null,
        priceUnit: null,
        sourceNotes: [],
        sourceWorkbook: '價目表.csv',
        sourceRow: 2,
      },
      {
        brand: 'APEX',
        series: '捲簾／遮光系列',
        productCode: 'R711',
        colorCode: 'R711',
        publicListPrice: 1160,
        priceUnit: '才',
        sourceNotes: ['來源：目錄.pdf，第2頁。牌價：160元／才'],
        sourceWorkbook: '價目表.csv',
        sourceRow: 4,
      },
      {
        brand: 'APEX',
        series: '柔絲百葉55mm',
        productCode: '501',
        colorCode: '501',
        publicListPrice: 300.5,
        priceUnit: '碼',
        sourceNotes: [],
        sourceWorkbook: '價目表.csv',
        sourceRow: 5,
      },
    ]);
    expect(rows.map((row) => row.id)).toEqual(rows.map(materialId));
    expect(checkCatalogue(rows)).toEqual([]);
  });

  test('numbers from a workbook are taken as they are, codes as text', () => {
    const { rows } = catalogueFromSheet(
      [[...header.split(',')], ['APEX', '捲簾', 711, 7111, 160, '才', null]],
      'a.xlsx',
    );
    expect(rows[0]).toMatchObject({ productCode: '711', colorCode: '7111', publicListPrice: 160 });
  });

  test('ids stay with their rows when rows are reordered or added', () => {
    const lines = [
      'APEX,捲簾／遮光系列,R711,R711,160,才,',
      'APEX,捲簾／遮光系列,R712,R712,170,才,',
      '海星,實木百葉,MM35,MM35-51,,,',
    ];
    const idsOf = (body: string[]) => {
      const { rows, problems } = catalogueFromSheet(
        parseCsv([header, ...body].join('\n')),
        'x.csv',
      );
      expect(problems).toEqual([]);
      return new Map(rows.map((row) => [row.colorCode, row.id]));
    };
    const first = idsOf(lines);
    const moved = idsOf(['APEX,鋁百葉25mm,A25,A25-1,200,才,', ...[...lines].reverse()]);
    expect(new Set(first.values()).size).toBe(3);
    for (const [code, id] of first) expect(moved.get(code)).toBe(id);
  });

  // Each workbook is the header and the rows given; the refusal names the sheet row.
  test.each<[string, string[], string[]]>([
    [
      'a colour code of another product',
      ['APEX,捲簾,R711,R711,160,才,', 'APEX,捲簾,R712,X712,160,才,'],
      ['工作表第 3 列 (sheet row 3): colorCode does not begin with productCode'],
    ],
    [
      'a price without a unit',
      ['APEX,捲簾,R711,R711,160,,'],
      ['工作表第 2 列 (sheet row 2): priceUnit of a priced row is not a text'],
    ],
    [
      'a unit without a price',
      ['', 'APEX,捲簾,R711,R711,,才,'],
      ['工作表第 3 列 (sheet row 3): priceUnit is set without a price'],
    ],
    [
      'a price that is not a number',
      ['APEX,捲簾,R711,R711,一百,才,'],
      ['工作表第 2 列 (sheet row 2): list price "一百" is not a number'],
    ],
    [
      'a negative price',
      ['APEX,捲簾,R711,R711,-5,才,'],
      ['工作表第 2 列 (sheet row 2): publicListPrice is neither a number of at least 0 nor null'],
    ],
    [
      'an empty brand and product code',
      [',捲簾,,R711,160,才,'],
      [
        '工作表第 2 列 (sheet row 2): brand is not a non-empty text',
        '工作表第 2 列 (sheet row 2): productCode is not a non-empty text',
      ],
    ],
    [
      'a product listed twice',
      ['APEX,捲簾,R711,R711,160,才,', 'APEX,捲簾,R711,R711,170,才,'],
      [
        '工作表第 3 列 (sheet row 3): id repeats row 1 (sourceRow 2)',
        '工作表第 3 列 (sheet row 3): brand, series, productCode and colorCode repeat row 1 (sourceRow 2)',
      ],
    ],
    ['no data rows', ['', ',,,'], ['沒有資料列 (no data rows)']],
  ])('refuses %s', (_, body, problems) => {
    const result = catalogueFromSheet(parseCsv([header, ...body].join('\n')), 'x.csv');
    expect(result.problems).toEqual(problems);
  });
});

describe('make catalogue', () => {
  const run = promisify(execFile);
  const make = (from: string, to: string) =>
    run('make', ['-s', 'catalogue', `FROM=${from}`, `TO=${to}`]).then(
      ({ stdout }) => ({ code: 0, stdout, stderr: '' }),
      (error: { code: number; stdout: string; stderr: string }) => error,
    );

  test('writes a catalogue the build accepts, from a CSV with a byte order mark and CRLF', async () => {
    const from = csvFile(
      '供應商.csv',
      [`\uFEFF${header}`, 'APEX,捲簾／遮光系列,R711,R711,160,才,', '海星,實木百葉,MM35,MM35-51,,,'],
      '\r\n',
    );
    const to = path.join(dir, 'made.json');
    const { code, stdout } = await make(from, to);
    expect(code).toBe(0);
    expect(stdout).toContain('已寫入 2 筆');
    const rows = read(to) as { sourceWorkbook: string; sourceRow: number }[];
    expect(rows.map((row) => [row.sourceWorkbook, row.sourceRow])).toEqual([
      ['供應商.csv', 2],
      ['供應商.csv', 3],
    ]);
    expect(() => catalogueModuleCode(to)).not.toThrow();
  });

  test('refuses a broken workbook, names the row and leaves the target as it was', async () => {
    const from = csvFile('broken.csv', [
      header,
      'APEX,捲簾,R711,R711,160,才,',
      'APEX,捲簾,R712,X,1,才,',
    ]);
    const to = path.join(dir, 'kept.json');
    writeFileSync(to, '[]\n');
    const { code, stderr } = await make(from, to);
    expect(code).not.toBe(0);
    expect(stderr).toContain('型錄未寫入');
    expect(stderr).toContain('(catalogue not written: 1 problems)');
    expect(stderr).toContain(
      '工作表第 3 列 (sheet row 3): colorCode does not begin with productCode',
    );
    expect(readFileSync(to, 'utf8')).toBe('[]\n');
  });

  test.each([
    ['a missing file', 'absent.csv', /無法讀取 .*absent\.csv \(cannot read\)/],
    ['another kind of file', 'list.txt', /only \.xlsx or \.csv/],
  ])('refuses %s', async (_, name, message) => {
    if (name.endsWith('.txt')) writeFileSync(path.join(dir, name), header);
    const outcome = await convertWorkbook(path.join(dir, name), path.join(dir, 'never.json'));
    expect(outcome.ok).toBe(false);
    expect(outcome.message).toMatch(message);
  });

  test('reads the first sheet of an .xlsx workbook, rows numbered as the sheet shows them', async () => {
    const from = path.join(dir, '窗材.xlsx');
    await writeXlsxFile([
      header.split(','),
      ['海星', '實木百葉／素面35mm', 'MM35', 'MM35-51', null, null, null],
      [null, null, null, null, null, null, null],
      ['APEX', '捲簾／遮光系列', 711, 711, 160, '才', '來源：目錄.pdf'],
    ]).toFile(from);
    const to = path.join(dir, 'from-xlsx.json');
    expect((await make(from, to)).code).toBe(0);
    expect(read(to)).toMatchObject([
      { productCode: 'MM35', publicListPrice: null, sourceWorkbook: '窗材.xlsx', sourceRow: 2 },
      {
        productCode: '711',
        colorCode: '711',
        publicListPrice: 160,
        priceUnit: '才',
        sourceNotes: ['來源：目錄.pdf'],
        sourceRow: 4,
      },
    ]);
  });

  test('refuses an .xlsx row that breaks a rule, by its sheet row', async () => {
    const from = path.join(dir, 'broken.xlsx');
    await writeXlsxFile([
      header.split(','),
      ['APEX', '捲簾', 'R711', 'R711', 160, '才', null],
      [null, null, null, null, null, null, null],
      ['APEX', '捲簾', 'R712', 'R712', 170, null, null],
    ]).toFile(from);
    const { code, stderr } = await make(from, path.join(dir, 'never.json'));
    expect(code).not.toBe(0);
    expect(stderr).toContain(
      '工作表第 4 列 (sheet row 4): priceUnit of a priced row is not a text',
    );
  });
});
