import { describe, expect, test } from 'vitest';
import type { OrderLibraryItem } from '../../core/records';
import {
  type ColumnMapping,
  collectInSlices,
  decodeCsvBytes,
  emptyMapping,
  findHeader,
  guessMapping,
  parseCsv,
  parsePrice,
  planImport,
  rowsUnder,
  type SheetRows,
} from './price-list';

const utf8 = (text: string) => new TextEncoder().encode(text);
// Big5 for 品號, 品牌, 色號, 價格: Node can encode only UTF-8, so the bytes are written out.
const big5 = {
  品號: [0xab, 0x7e, 0xb8, 0xb9],
  品牌: [0xab, 0x7e, 0xb5, 0x50],
  色號: [0xa6, 0xe2, 0xb8, 0xb9],
  價格: [0xbb, 0xf9, 0xae, 0xe6],
};
const ascii = (text: string) => [...text].map((char) => char.charCodeAt(0));

describe('decodeCsvBytes', () => {
  test.each([
    ['UTF-8', utf8('品號,價格\r\n')],
    ['UTF-8 with a byte-order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('品號,價格\r\n')])],
    ['Big5', new Uint8Array([...big5.品號, ...ascii(','), ...big5.價格, ...ascii('\r\n')])],
  ])('%s', (_, bytes) => {
    expect(decodeCsvBytes(bytes)).toBe('品號,價格\r\n');
  });

  test('a Big5 header row is read and recognised', () => {
    const bytes = new Uint8Array(
      [big5.品牌, ascii(','), big5.品號, ascii(','), big5.色號, ascii(','), big5.價格]
        .flat()
        .concat(ascii('\r\nAPEX,R711,R711-01,160\r\n')),
    );
    const rows = parseCsv(decodeCsvBytes(bytes));
    expect(findHeader(rows)?.mapping).toMatchObject({
      brand: 0,
      productCode: 1,
      colorCode: 2,
      price: 3,
    });
    expect(rows[1]).toEqual(['APEX', 'R711', 'R711-01', '160']);
  });
});

describe('parseCsv', () => {
  test.each([
    [
      'plain rows',
      'a,b\nc,d',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    [
      'CRLF and a last line ending',
      'a,b\r\nc,d\r\n',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    ['a comma inside quotes', '"1,280",x', [['1,280', 'x']]],
    [
      'a new line inside quotes',
      '"two\r\nlines",x\r\ny,z',
      [
        ['two\r\nlines', 'x'],
        ['y', 'z'],
      ],
    ],
    ['doubled quotes', '"say ""hi""",x', [['say "hi"', 'x']]],
    ['empty fields', ',,\n', [['', '', '']]],
  ])('%s', (_, text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });

  test('read in slices, with the count after each', async () => {
    const text = Array.from({ length: 5 }, (_, i) => `r${i}`).join('\n');
    const counts: number[] = [];
    let pauses = 0;
    const rows = await collectInSlices(
      parseCsv(text),
      async () => {
        pauses++;
      },
      (count) => counts.push(count),
      2,
    );
    expect(rows).toHaveLength(5);
    expect([pauses, counts]).toEqual([2, [2, 4, 5]]);
  });
});

describe('guessMapping', () => {
  const m = (fields: Partial<ColumnMapping>) => ({ ...emptyMapping(), ...fields });
  test.each([
    [
      ['品牌', '系列', '品號', '色號', '牌價', '單位', '備註'],
      m({ brand: 0, series: 1, productCode: 2, colorCode: 3, price: 4, unit: 5, note: 6 }),
    ],
    [
      ['Brand', 'Series', 'Item No.', 'Colour Code', 'Unit Price', 'UNIT', 'Remarks'],
      m({ brand: 0, series: 1, productCode: 2, colorCode: 3, price: 4, unit: 5, note: 6 }),
    ],
    [
      ['型號系列', '型號', '顏色', '定價', '說明'],
      m({ series: 0, productCode: 1, colorCode: 2, price: 3, note: 4 }),
    ],
    [
      ['Product Code', 'Color', 'Price', 'Note', '品名'],
      m({ productCode: 0, colorCode: 1, price: 2, note: 3 }),
    ],
    [['廠牌', '單價', '價格單位', ' 品 號 '], m({ brand: 0, price: 1, unit: 2, productCode: 3 })],
    [['名稱', '數量'], m({})],
  ])('%j', (header, mapping) => {
    expect(guessMapping(header)).toEqual(mapping);
  });

  test('title rows above the header are skipped; no header is none', () => {
    const rows: SheetRows = [['APEX 2025 牌價表'], [], ['品號', '價格'], ['R711', 160]];
    expect(findHeader(rows)?.index).toBe(2);
    expect(
      findHeader([
        ['名稱', '數量'],
        ['遮光布', 3],
      ]),
    ).toBeNull();
  });
});

describe('parsePrice', () => {
  test.each([
    [160, 160],
    ['1,280', 1280],
    ['NT$1,280', 1280],
    ['nt$ 90.5', 90.5],
    ['１２８０', 1280],
    ['＄１，２８０', 1280],
    ['280元', 280],
    ['', null],
    [null, null],
    ['待詢', 'invalid'],
    ['12a', 'invalid'],
    ['1.2.3', 'invalid'],
  ])('%j', (cell, price) => {
    expect(parsePrice(cell)).toBe(price);
  });
});

const header = ['品牌', '系列', '品號', '色號', '價格', '單位', '備註'];
const mapping = guessMapping(header);

describe('rowsUnder', () => {
  test('rows are taken, refused with their number and reason, or skipped when blank', () => {
    const rows: SheetRows = [
      header,
      ['APEX', '捲簾', 'R711', 'R711', 'NT$160', '才', ''],
      ['APEX', '捲簾', '', 'R712', 170, '才', ''],
      [],
      ['APEX', '捲簾', 'R713', 'R713', '洽詢', '才', ''],
      ['APEX', '捲簾', 'R711', 'R711', 165, '才', ''],
      ['APEX', '捲簾', 'R714', 'R714', '', '才', '新色'],
    ];
    const read = rowsUnder(rows, 0, mapping);
    expect(read.refusals).toEqual([
      { row: 3, reason: '缺少品號' },
      { row: 5, reason: '價格不是數字' },
      { row: 6, reason: '檔案內重複' },
    ]);
    expect(read.rows.map((row) => [row.row, row.productCode, row.price, row.note])).toEqual([
      [2, 'R711', 160, ''],
      [7, 'R714', null, '新色'],
    ]);
  });

  test('a field not used reads empty', () => {
    const read = rowsUnder([header, ['APEX', '捲簾', 'R711', 'R711-1', 160, '才', '註']], 0, {
      ...mapping,
      colorCode: null,
      note: null,
    });
    expect(read.rows[0]).toMatchObject({ colorCode: '', note: '', productCode: 'R711' });
  });
});

describe('planImport', () => {
  const stamp = '2026-09-01T00:00:00.000Z';
  const stored = (fields: Partial<OrderLibraryItem>): OrderLibraryItem => ({
    id: `stored-${fields.productCode}`,
    type: 'system',
    supplierName: '',
    brand: 'APEX',
    series: '捲簾',
    productName: '捲簾',
    productCode: '',
    colorCode: '',
    unit: '才',
    orderSpec: '',
    note: '',
    publicListPrice: 160,
    publicListPriceUnit: '才',
    active: true,
    createdAt: stamp,
    updatedAt: stamp,
    ...fields,
  });
  const library = [
    stored({ productCode: 'R711', colorCode: 'R711' }),
    stored({ productCode: 'R712', colorCode: 'R712', note: '舊註' }),
    stored({ productCode: 'R713', colorCode: 'R713' }),
  ];
  const rows: SheetRows = [
    header,
    ['APEX', '捲簾', 'R711', 'R711', 160, '才', ''],
    ['APEX', '捲簾', 'R712', 'R712', 180, '才', '2026 調價'],
    ['APEX', '捲簾', 'R713', 'R713', '', '', ''],
    ['APEX', '捲簾', 'R713', 'R713-9', 200, '才', ''],
    ['APEX', '捲簾', 'R715', 'R715', '', '才', ''],
    ['APEX', '捲簾', '', '', 1, '才', ''],
  ];

  test('matching items are updated in place, others added, the rest counted', () => {
    let next = 0;
    const plan = planImport(rowsUnder(rows, 0, mapping), library, 'fabric', stamp, () => {
      next++;
      return `new-${next}`;
    });
    expect([plan.added, plan.updated, plan.unchanged, plan.refused]).toEqual([2, 1, 2, 1]);
    expect(plan.items.map((item) => [item.id, item.publicListPrice, item.note])).toEqual([
      ['stored-R712', 180, '2026 調價'],
      ['new-1', 200, ''],
      ['new-2', null, ''],
    ]);
    expect(plan.items[1]).toMatchObject({
      type: 'fabric',
      productName: '捲簾 R713',
      colorCode: 'R713-9',
      unit: '才',
      publicListPriceUnit: '才',
      active: true,
      createdAt: stamp,
    });
  });

  test('an updated item keeps everything but price, its unit and note', () => {
    const plan = planImport(rowsUnder(rows.slice(0, 3), 0, mapping), library, 'fabric', stamp);
    const { publicListPrice, note, ...rest } = plan.items[0] as OrderLibraryItem;
    const { publicListPrice: _, note: __, ...before } = library[1] as OrderLibraryItem;
    expect(rest).toEqual(before);
    expect([publicListPrice, note]).toEqual([180, '2026 調價']);
  });
});
