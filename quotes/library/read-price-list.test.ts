import { describe, expect, test } from 'vitest';
import writeExcelFile from 'write-excel-file/node';
import { findHeader } from './price-list';
import {
  formulasWithoutValues,
  notWorkbook,
  oldWorkbook,
  passwordProtected,
  readPriceList,
} from './read-price-list';

async function workbook(rows: (string | number | null)[][]): Promise<Blob> {
  const sheet = rows.map((row) => row.map((value) => (value === null ? null : { value })));
  const buffer = await writeExcelFile(sheet).toBuffer();
  return new Blob([new Uint8Array(buffer)]);
}

// A compound file's header, with the name of an encryption stream or without.
function compoundFile(withEncryption: boolean): Blob {
  const bytes = new Uint8Array(2048);
  bytes.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  const name = withEncryption ? 'EncryptionInfo' : 'Workbook';
  bytes.set(
    [...name].flatMap((char) => [char.charCodeAt(0), 0]),
    1024,
  );
  return new Blob([bytes]);
}

describe('readPriceList', () => {
  test('an XLSX sheet is read as rows and its header found', async () => {
    const file = await workbook([
      ['APEX 牌價表', null, null],
      ['品號', '色號', '牌價'],
      ['R711', 'R711-01', 160],
      ['TR-501', 'TR-501', '1,280'],
    ]);
    const rows = await readPriceList(file);
    expect(rows.slice(2)).toEqual([
      ['R711', 'R711-01', 160],
      ['TR-501', 'TR-501', '1,280'],
    ]);
    expect(findHeader(rows)).toMatchObject({
      index: 1,
      mapping: { productCode: 0, colorCode: 1, price: 2 },
    });
  });

  test('a CSV file is read with its progress told', async () => {
    const text = `品號,價格\r\n${Array.from({ length: 4999 }, (_, i) => `P${i},${i}`).join('\r\n')}`;
    const counts: number[] = [];
    const rows = await readPriceList(new Blob([text]), (count) => counts.push(count));
    expect(rows).toHaveLength(5000);
    expect(rows[4999]).toEqual(['P4998', '4998']);
    expect(counts).toEqual([2000, 4000, 5000]);
  });

  test.each([
    ['an encrypted workbook', compoundFile(true), passwordProtected],
    ['an old .xls workbook', compoundFile(false), oldWorkbook],
    ['a damaged zip', new Blob([new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3])]), notWorkbook],
    ['a picture', new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0])]), notWorkbook],
  ])('%s is refused', async (_, file, message) => {
    await expect(readPriceList(file)).rejects.toThrow(message);
  });

  test('formulas saved without their results are refused; a sheet without formulas is read', async () => {
    const header = ['品號', '價格'].map((value) => ({ value }));
    const priced = [{ value: 'R711' }, { type: 'Formula', value: '=100*1.6' }];
    const withFormula = await writeExcelFile([header, priced]).toBuffer();
    await expect(readPriceList(new Blob([new Uint8Array(withFormula)]))).rejects.toThrow(
      formulasWithoutValues,
    );
    const plain = await workbook([
      ['品號', '價格'],
      ['R711', 160],
    ]);
    expect(await readPriceList(plain)).toEqual([
      ['品號', '價格'],
      ['R711', 160],
    ]);
  });
});
