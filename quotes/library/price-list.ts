// A supplier's price list (CSV text or sheet rows) turned into order library items: which column
// holds what, which rows can be taken, and what they change in the stored library.
import { productKey } from '../../core/catalogue';
import { newId, type OrderItemType, type OrderLibraryItem } from '../../core/records';

export type Cell = string | number | boolean | Date | null | undefined;
export type SheetRows = Cell[][];

// Suppliers still send Big5 files; a UTF-8 file decodes cleanly, so it is tried first.
export function decodeCsvBytes(bytes: Uint8Array): string {
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    text = new TextDecoder('big5').decode(bytes);
  }
  return text.replace(/^\uFEFF/, '');
}

// One record at a time, so that a long file can be read in slices between frames.
export function* csvRecords(text: string): Generator<string[]> {
  let field = '';
  let record: string[] = [];
  let quoted = false;
  let i = 0;
  const length = text.length;
  while (i < length) {
    const char = text[i];
    if (quoted) {
      if (char === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        field += char;
      }
      i++;
      continue;
    }
    if (char === '"' && field === '') {
      quoted = true;
    } else if (char === ',') {
      record.push(field);
      field = '';
    } else if (char === '\n' || char === '\r') {
      record.push(field);
      yield record;
      record = [];
      field = '';
      if (char === '\r' && text[i + 1] === '\n') i++;
    } else {
      field += char;
    }
    i++;
  }
  if (field !== '' || record.length > 0) {
    record.push(field);
    yield record;
  }
}

export const parseCsv = (text: string): string[][] => [...csvRecords(text)];

// Reads a generator in slices, handing control back between them so the window keeps drawing.
export async function collectInSlices<T>(
  source: Iterable<T>,
  pause: () => Promise<void>,
  onProgress?: (count: number) => void,
  sliceSize = 2000,
): Promise<T[]> {
  const all: T[] = [];
  for (const each of source) {
    all.push(each);
    if (all.length % sliceSize === 0) {
      onProgress?.(all.length);
      await pause();
    }
  }
  onProgress?.(all.length);
  return all;
}

export const priceFields = [
  'brand',
  'series',
  'productCode',
  'colorCode',
  'price',
  'unit',
  'note',
] as const;
export type PriceField = (typeof priceFields)[number];

export const priceFieldLabels: Record<PriceField, string> = {
  brand: '品牌',
  series: '系列',
  productCode: '品號',
  colorCode: '色號',
  price: '價格',
  unit: '單位',
  note: '備註',
};

// Column index per field; null when the file has no such column or it is not used.
export type ColumnMapping = Record<PriceField, number | null>;

export const emptyMapping = (): ColumnMapping => ({
  brand: null,
  series: null,
  productCode: null,
  colorCode: null,
  price: null,
  unit: null,
  note: null,
});

// Checked in order: "unit price" is a price before "unit" is a unit, "型號系列" a series before
// "型號" a code, "colour code" a colour before "code" a product code.
const headerRules: [PriceField, RegExp][] = [
  ['price', /unitprice|單價/],
  ['unit', /單位|unit|uom/],
  ['series', /系列|series/],
  ['colorCode', /色號|色碼|顏色|colou?r/],
  [
    'productCode',
    /品號|型號|貨號|料號|編號|productcode|productno|itemno|itemnumber|itemcode|sku|model|partno|^code$/,
  ],
  ['price', /牌價|定價|價格|售價|price/],
  ['brand', /品牌|廠牌|brand/],
  ['note', /備註|說明|note|remark|memo|comment/],
];

export const headerKey = (cell: Cell): string =>
  cellText(cell)
    .normalize('NFKC')
    .toLowerCase()
    .replace(/[\s._#:：]/g, '');

export function guessMapping(header: readonly Cell[]): ColumnMapping {
  const mapping = emptyMapping();
  header.forEach((cell, column) => {
    const key = headerKey(cell);
    if (key === '') return;
    const rule = headerRules.find(([, pattern]) => pattern.test(key));
    if (rule && mapping[rule[0]] === null) mapping[rule[0]] = column;
  });
  return mapping;
}

// The header is the first of the leading rows whose texts name a product code column; a title
// or a date above it is skipped.
export function findHeader(
  rows: SheetRows,
  searched = 20,
): { index: number; mapping: ColumnMapping } | null {
  for (const [index, row] of rows.slice(0, searched).entries()) {
    const mapping = guessMapping(row);
    if (mapping.productCode !== null) return { index, mapping };
  }
  return null;
}

export function cellText(cell: Cell): string {
  if (cell === null || cell === undefined) return '';
  if (cell instanceof Date) return cell.toISOString().slice(0, 10);
  return String(cell).trim();
}

// Full-width digits and signs fold under NFKC; "NT$1,280 元" is 1280.
export function parsePrice(cell: Cell): number | null | 'invalid' {
  if (typeof cell === 'number') return Number.isFinite(cell) ? cell : 'invalid';
  const text = cellText(cell)
    .normalize('NFKC')
    .replace(/^nt\$?|^\$|元$/gi, '')
    .replace(/[\s,$]/g, '');
  if (text === '') return null;
  return /^-?\d+(\.\d+)?$/.test(text) ? Number(text) : 'invalid';
}

export type PriceRow = {
  // The row's number in the file, 1 for the first.
  row: number;
  brand: string;
  series: string;
  productCode: string;
  colorCode: string;
  price: number | null;
  unit: string;
  note: string;
};

export type Refusal = { row: number; reason: string };

export type ReadRows = { rows: PriceRow[]; refusals: Refusal[] };

const textAt = (row: readonly Cell[], column: number | null): string =>
  column === null ? '' : cellText(row[column]);

export function rowsUnder(rows: SheetRows, headerIndex: number, mapping: ColumnMapping): ReadRows {
  const read: PriceRow[] = [];
  const refusals: Refusal[] = [];
  const seen = new Set<string>();
  for (let index = headerIndex + 1; index < rows.length; index++) {
    const cells = rows[index] ?? [];
    const number = index + 1;
    if (cells.every((cell) => cellText(cell) === '')) continue;
    const productCode = textAt(cells, mapping.productCode);
    if (productCode === '') {
      refusals.push({ row: number, reason: '缺少品號' });
      continue;
    }
    const price = mapping.price === null ? null : parsePrice(cells[mapping.price]);
    if (price === 'invalid') {
      refusals.push({ row: number, reason: '價格不是數字' });
      continue;
    }
    const candidate: PriceRow = {
      row: number,
      brand: textAt(cells, mapping.brand),
      series: textAt(cells, mapping.series),
      productCode,
      colorCode: textAt(cells, mapping.colorCode),
      price,
      unit: textAt(cells, mapping.unit),
      note: textAt(cells, mapping.note),
    };
    const key = productKey(candidate);
    if (seen.has(key)) {
      refusals.push({ row: number, reason: '檔案內重複' });
      continue;
    }
    seen.add(key);
    read.push(candidate);
  }
  return { rows: read, refusals };
}

export type ImportPlan = {
  // What is written: new items and the stored (or catalogue) items with their new price.
  items: OrderLibraryItem[];
  added: number;
  updated: number;
  unchanged: number;
  refused: number;
};

// A blank cell gives nothing new: the item keeps what it had. A new item without a price waits
// for one (null).
function updatedItem(item: OrderLibraryItem, row: PriceRow): OrderLibraryItem {
  const next = { ...item };
  if (row.price !== null) next.publicListPrice = row.price;
  if (row.unit !== '') next.publicListPriceUnit = row.unit;
  if (row.note !== '') next.note = row.note;
  return next;
}

const isSame = (a: OrderLibraryItem, b: OrderLibraryItem): boolean =>
  a.publicListPrice === b.publicListPrice &&
  a.publicListPriceUnit === b.publicListPriceUnit &&
  a.note === b.note;

export function planImport(
  read: ReadRows,
  library: readonly OrderLibraryItem[],
  type: OrderItemType,
  now: string,
  makeId: () => string = newId,
): ImportPlan {
  const byKey = new Map<string, OrderLibraryItem>();
  for (const item of library) {
    const key = productKey(item);
    if (!byKey.has(key)) byKey.set(key, item);
  }
  const plan: ImportPlan = {
    items: [],
    added: 0,
    updated: 0,
    unchanged: 0,
    refused: read.refusals.length,
  };
  for (const row of read.rows) {
    const existing = byKey.get(productKey(row));
    if (existing) {
      const next = updatedItem(existing, row);
      if (isSame(existing, next)) {
        plan.unchanged++;
      } else {
        plan.updated++;
        plan.items.push(next);
      }
      continue;
    }
    plan.added++;
    plan.items.push({
      id: makeId(),
      type,
      supplierName: '',
      brand: row.brand,
      series: row.series,
      // Named as the catalogue names its rows: the name must not be blank.
      productName: [row.series, row.productCode].filter(Boolean).join(' '),
      productCode: row.productCode,
      colorCode: row.colorCode,
      unit: row.unit,
      orderSpec: '',
      note: row.note,
      publicListPrice: row.price,
      publicListPriceUnit: row.unit,
      active: true,
      createdAt: now,
      updatedAt: now,
    });
  }
  return plan;
}
