// The order lines of the progress tab: the library choice and the ordered and received marks.
import { newOrderItem } from '../../core/order-items';
import type { CaseRecord, OrderLibraryItem, WindowOrderItem } from '../../core/records';

const optionFields = [
  'supplierName',
  'brand',
  'series',
  'productName',
  'productCode',
  'colorCode',
] as const;

export function libraryOptionText(item: OrderLibraryItem): string {
  const text = optionFields
    .map((field) => item[field])
    .filter((value) => value !== '')
    .join('｜');
  return item.active ? text : `${text}（已停用）`;
}

export const manualChoice = '手動填寫／待補';

// What the line is linked to, even after the item was retired, so a line never loses sight of
// what it was ordered as.
export function linkedItemText(
  line: Pick<WindowOrderItem, 'libraryItemId'>,
  library: readonly OrderLibraryItem[],
): string {
  const id = line.libraryItemId ?? null;
  if (id === null || id === '') return manualChoice;
  const item = library.find((candidate) => candidate.id === id);
  return item ? libraryOptionText(item) : `${manualChoice}（資料庫已無此品項）`;
}

// A snapshot: later edits of the library item do not reach the line. "手動填寫／待補" only
// unlinks; what was copied stays to be edited.
export function chooseLibraryItem(
  line: WindowOrderItem,
  item: OrderLibraryItem | null,
): WindowOrderItem {
  if (!item) return { ...line, libraryItemId: null };
  return {
    ...line,
    libraryItemId: item.id,
    productName: item.productName,
    brand: item.brand,
    series: item.series,
    productCode: item.productCode,
    colorCode: item.colorCode,
    unit: item.unit,
    supplierName: item.supplierName,
    supplierNote: item.orderSpec,
  };
}

export type LineMark = 'ordered' | 'received';

export function markLine(
  line: WindowOrderItem,
  mark: LineMark,
  on: boolean,
  now: string,
): WindowOrderItem {
  const stamp = on ? now : null;
  return mark === 'ordered'
    ? { ...line, ordered: on, orderedAt: stamp }
    : { ...line, received: on, receivedAt: stamp };
}

// Generic work adds its lines by hand; a new one belongs to the first item and to the factory
// the case names at that moment.
export function newGenericLine(record: Pick<CaseRecord, 'windows' | 'factoryName'>) {
  const line = newOrderItem({ id: record.windows[0]?.id ?? '' }, 'system', '');
  return { ...line, supplierName: record.factoryName };
}

export function replaceLine(
  lines: readonly WindowOrderItem[],
  changed: WindowOrderItem,
): WindowOrderItem[] {
  return lines.map((line) => (line.id === changed.id ? changed : line));
}

// An empty quantity is "not filled in yet", which is not 0.
export function quantityOf(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
