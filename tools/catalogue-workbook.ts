// Turns a supplier workbook (.xlsx or .csv) into the packaged catalogue file. Columns A–G: brand,
// series path, product code, colour code, list price, price unit, source note; row 1 is the header.
import { createHash } from 'node:crypto';
import { readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { readSheet } from 'read-excel-file/node';
import { type CatalogueItem, productKey } from '../core/catalogue.ts';
import { catalogueProblems, problemReport } from '../quotes/catalogue-check.ts';

// Text, number, boolean, date or empty, as the reader gives them.
export type Cell = unknown;
// Element i holds the cells of sheet row i + 1.
export type Sheet = readonly (readonly Cell[])[];

// Derived from what the row is, not where it stands, so that adding or moving rows in the
// workbook keeps every id (the id becomes the library item's id in users' folders).
export function materialId(item: Parameters<typeof productKey>[0]): string {
  const digest = createHash('sha256').update(productKey(item), 'utf8').digest('hex');
  return `material-${digest.slice(0, 24)}`;
}

// RFC 4180: quoted fields may hold commas, line breaks and doubled quotes; one record is one row.
export function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  let i = text.startsWith('\uFEFF') ? 1 : 0;
  const endField = () => {
    row.push(field);
    field = '';
  };
  for (; i < text.length; i++) {
    const char = text[i];
    if (quoted) {
      if (char !== '"') field += char;
      else if (text[i + 1] === '"') {
        field += '"';
        i++;
      } else quoted = false;
    } else if (char === '"') quoted = true;
    else if (char === ',') endField();
    else if (char === '\n' || char === '\r') {
      if (char === '\r' && text[i + 1] === '\n') i++;
      endField();
      rows.push(row);
      row = [];
    } else field += char;
  }
  if (quoted) throw new Error('引號未結束 (a quoted field is not closed)');
  if (field !== '' || row.length > 0) {
    endField();
    rows.push(row);
  }
  return rows;
}

export async function readWorkbook(file: string): Promise<Sheet> {
  const extension = path.extname(file).toLowerCase();
  if (extension === '.csv') return parseCsv(await readFile(file, 'utf8'));
  if (extension === '.xlsx') return readSheet(file);
  throw new Error(`只接受 .xlsx 或 .csv 檔 (only .xlsx or .csv): ${file}`);
}

const text = (cell: Cell): string =>
  cell === null || cell === undefined
    ? ''
    : cell instanceof Date
      ? cell.toISOString()
      : `${cell}`.trim();

// Thousands separators are allowed ("1,200"); anything else that is not a number is refused.
function price(cell: Cell): number | null | undefined {
  if (typeof cell === 'number') return cell;
  const written = text(cell).replaceAll(',', '');
  if (written === '') return null;
  return /^-?\d+(\.\d+)?$/.test(written) ? Number(written) : undefined;
}

export type Conversion = { rows: CatalogueItem[]; problems: string[] };

const atRow = (sheetRow: number, rule: string) =>
  `工作表第 ${sheetRow} 列 (sheet row ${sheetRow}): ${rule}`;

// Every data row becomes one catalogue row; blank rows are passed over but keep their numbers.
export function catalogueFromSheet(sheet: Sheet, workbook: string): Conversion {
  const rows: CatalogueItem[] = [];
  const problems: string[] = [];
  sheet.forEach((cells, index) => {
    const sourceRow = index + 1;
    if (sourceRow === 1 || cells.every((cell) => text(cell) === '')) return;
    const [brand, series, productCode, colorCode, listPrice, unit, note] = cells.map(text);
    const publicListPrice = price(cells[4]);
    if (publicListPrice === undefined) {
      problems.push(atRow(sourceRow, `list price "${listPrice}" is not a number`));
      return;
    }
    const identity = {
      brand: brand ?? '',
      series: series ?? '',
      productCode: productCode ?? '',
      colorCode: colorCode ?? '',
    };
    rows.push({
      id: materialId(identity),
      ...identity,
      publicListPrice,
      priceUnit: unit ? unit : null,
      sourceNotes: note ? [note] : [],
      sourceWorkbook: workbook,
      sourceRow,
    });
  });
  for (const problem of catalogueProblems(rows)) {
    problems.push(atRow(problem.sourceRow as number, problem.rule));
  }
  if (rows.length === 0 && problems.length === 0) problems.push('沒有資料列 (no data rows)');
  return { rows, problems };
}

export type Outcome = { ok: boolean; message: string };

// Writes `to` only when every row holds; a temporary file renamed into place, so a failed run
// never leaves half a catalogue behind.
export async function convertWorkbook(from: string, to: string): Promise<Outcome> {
  let conversion: Conversion;
  try {
    conversion = catalogueFromSheet(await readWorkbook(from), path.basename(from));
  } catch (error) {
    return { ok: false, message: `無法讀取 ${from} (cannot read): ${(error as Error).message}` };
  }
  const { rows, problems } = conversion;
  if (problems.length > 0) {
    const head = `型錄未寫入：${from} 有 ${problems.length} 個問題 (catalogue not written: ${problems.length} problems)`;
    return { ok: false, message: [head, ...problemReport(problems)].join('\n') };
  }
  const temporary = `${to}.${process.pid}.tmp`;
  await writeFile(temporary, `${JSON.stringify(rows, null, 2)}\n`);
  await rename(temporary, to);
  return {
    ok: true,
    message: `已寫入 ${rows.length} 筆型錄品項到 ${to} (wrote ${rows.length} rows)`,
  };
}
