// The order library as its screen shows it: which items a search lists and in what order, how
// the list is paged, and what the item editor hands back to be stored.
import {
  newId,
  nowStamp,
  type OrderItemType,
  type OrderLibraryItem,
  orderItemTypes,
} from '../../core/records';
import { compareText } from '../collation';
import { normaliseQuery, normaliseText } from '../picker-search';

export const pageSize = 50;

export type CategoryChoice = OrderItemType | 'all';

export type LibraryFilter = {
  searchText: string;
  category: CategoryChoice;
  showInactive: boolean;
};

const searchedFields = [
  'supplierName',
  'brand',
  'series',
  'productName',
  'productCode',
  'colorCode',
  'orderSpec',
] as const;

// The picker's fold: full-width codes and "／" match what the library holds either way.
export const libraryQuery = normaliseQuery;

// Only an explicit false retires an item; a hand-edited entry without the flag stays in use.
export const isRetired = (item: Pick<OrderLibraryItem, 'active'>): boolean => item.active === false;

// A hand-edited library may lack a text field; it then reads as empty.
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

type IndexedItem = { item: OrderLibraryItem; searched: string[] };

export type LibraryIndex = readonly IndexedItem[];

// The library list changes only when the folder reloads; reopening the screen reuses its index.
const indexes = new WeakMap<readonly OrderLibraryItem[], LibraryIndex>();

// Sorted and lower-cased once per library list, so that a keystroke only filters: filtering a
// sorted list keeps it sorted.
export function indexLibrary(items: readonly OrderLibraryItem[]): LibraryIndex {
  let index = indexes.get(items);
  if (!index) {
    index = buildIndex(items);
    indexes.set(items, index);
  }
  return index;
}

function buildIndex(items: readonly OrderLibraryItem[]): LibraryIndex {
  const entries = items.map((item) => ({
    item,
    searched: searchedFields.map((field) => normaliseText(textOf(item[field]))),
    sortKey: [item.type, item.supplierName, item.brand, item.series, item.productName]
      .map(textOf)
      .join('|'),
  }));
  entries.sort((a, b) => compareText(a.sortKey, b.sortKey));
  return entries.map(({ item, searched }) => ({ item, searched }));
}

export function listLibrary(index: LibraryIndex, filter: LibraryFilter): OrderLibraryItem[] {
  const query = libraryQuery(filter.searchText);
  const listed: OrderLibraryItem[] = [];
  for (const { item, searched } of index) {
    if (!filter.showInactive && isRetired(item)) continue;
    if (filter.category !== 'all' && item.type !== filter.category) continue;
    if (query !== '' && !searched.some((text) => text.includes(query))) continue;
    listed.push(item);
  }
  return listed;
}

export type LibraryPage = {
  items: OrderLibraryItem[];
  // 1-based; the last page when the list has shrunk below the one chosen.
  page: number;
  pages: number;
};

export function pageOf(list: readonly OrderLibraryItem[], chosen: number): LibraryPage {
  const pages = Math.max(1, Math.ceil(list.length / pageSize));
  const page = Math.min(Math.max(1, chosen), pages);
  const start = (page - 1) * pageSize;
  return { items: list.slice(start, start + pageSize), page, pages };
}

export const isOrderItemType = (value: string): value is OrderItemType =>
  (orderItemTypes as readonly string[]).includes(value);

// Made here: no list price fields until the price is first edited.
export function newLibraryItem(now: string = nowStamp()): OrderLibraryItem {
  return {
    id: newId(),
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
    createdAt: now,
    updatedAt: now,
  };
}

const editedTexts = [
  'supplierName',
  'brand',
  'series',
  'productName',
  'productCode',
  'colorCode',
  'unit',
  'orderSpec',
  'note',
] as const;

// The editor's working copy, with every text present so each input stays controlled. The price
// fields are left as they are: an item that never had them must not gain them by being opened.
export function editableLibraryCopy(item: OrderLibraryItem): OrderLibraryItem {
  const copy = { ...item };
  for (const field of editedTexts) copy[field] = textOf(copy[field]);
  return copy;
}

export const hasProductName = (item: Pick<OrderLibraryItem, 'productName'>): boolean =>
  item.productName.trim() !== '';

export const editorTitle = (item: Pick<OrderLibraryItem, 'productName'>): string =>
  hasProductName(item) ? '編輯下單品項' : '新增下單品項';

// What the price field shows for a stored price.
export function priceText(item: Pick<OrderLibraryItem, 'publicListPrice'>): string {
  return typeof item.publicListPrice === 'number' ? String(item.publicListPrice) : '';
}

// An empty field means the price is unknown; whatever number is typed is kept, negative or not.
export function priceFromText(text: string): number | null {
  if (text.trim() === '') return null;
  const price = Number(text);
  return Number.isFinite(price) ? price : null;
}

export const libraryItemToSave = (draft: OrderLibraryItem): OrderLibraryItem => ({
  ...draft,
  productName: draft.productName.trim(),
  supplierName: draft.supplierName.trim(),
});

// Table texts: what is not known yet reads "待補". Supplier and brand are shown trimmed, the
// codes exactly as entered.
export const orPending = (text: unknown): string => textOf(text) || '待補';
export const trimmedOrPending = (text: unknown): string => textOf(text).trim() || '待補';

export function tablePriceText(
  item: Pick<OrderLibraryItem, 'publicListPrice' | 'publicListPriceUnit'>,
): string {
  if (typeof item.publicListPrice !== 'number') return '待補';
  return `${item.publicListPrice} 元／${item.publicListPriceUnit || '待補'}`;
}
